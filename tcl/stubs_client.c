/*
 * stubs_client.c - the client half of the stubs mechanism, shipped as the
 * static library librastkitstub.a that client extensions link.  It asks Tcl
 * for the package and keeps the table it provides.
 */
#ifndef USE_TCL_STUBS
#define USE_TCL_STUBS
#endif
#include "rastkit_stubs.h"

const RastkitStubs *rastkitStubsPtr = NULL;

const char *Rastkit_InitStubs(Tcl_Interp *interp, const char *version, int exact)
{
    void *clientData = NULL;
    const char *actual = Tcl_PkgRequireEx(interp, "rastkit", version, exact, &clientData);
    if (actual == NULL || clientData == NULL)
        return NULL;
    rastkitStubsPtr = (const RastkitStubs *)clientData;
    return actual;
}
