/*
 * package_init.cpp - the entry points that Tcl's `load` calls.  They provide
 * the package "rastkit" with the stubs table as client data and create no
 * commands.  Tcl is reached only through its own stubs, so the library does
 * not depend on libtcl at run time.
 */
#include "core/handle.h"
#include "rastkit_stubs.h"

extern "C" int Rastkit_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.3", 0) == nullptr)
        return TCL_ERROR;
    void *table = const_cast<RastkitStubs *>(&rastkitStubs);
    return Tcl_PkgProvideEx(interp, "rastkit", RASTKIT_VERSION, table) == TCL_OK ? TCL_OK
                                                                                 : TCL_ERROR;
}

/* A safe interpreter gets the same package: the library creates no commands. */
extern "C" int Rastkit_SafeInit(Tcl_Interp *interp) { return Rastkit_Init(interp); }
