/*
 * stub_client.c - a Tcl extension that uses rastkit only through its stubs
 * table (it is not linked against the library).  Its init routine checks the
 * table's layout, writes a small LZW image, renders it back through the
 * RGBA reader and checks the pixels; any failure becomes the Tcl error.
 */
#define _GNU_SOURCE
#define USE_TCL_STUBS
#define USE_RASTKIT_STUBS
#include <rastkit_stubs.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* Stubclient_Init runs the steps in a fixed order: Tcl's stubs, the library's stubs, the table's
   layout, then the image round trip, which calls the library through that table. The steps share
   the interpreter and the global rastkitStubsPtr. Each helper returns a Tcl status, and fail()
   leaves the reason in the interpreter's result. */
enum { W = 16, H = 8 };

static int fail(Tcl_Interp *interp, const char *what)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(what, -1));
    return TCL_ERROR;
}

/* Slots are compared with the library's own exports, looked up by name. */
static int checkLayout(Tcl_Interp *interp, const char *library)
{
    /* The table is read as an array of pointers. Two words, magic and hooks, come before the
       slots, so slot 54 is word 56. */
    const void *const *words = (const void *const *)rastkitStubsPtr;
    const RastkitStubs *t = rastkitStubsPtr;
    /* RTLD_NOLOAD yields a handle only if the library is already in the process, so the slots are
       compared with the loaded copy and not a fresh one. */
    void *lib = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return fail(interp, "library not loaded");
    if ((unsigned)t->magic != RASTKIT_STUBS_MAGIC)
        return fail(interp, "bad magic");
    if (t->hooks != NULL)
        return fail(interp, "hooks word is not null");
    if (words[2 + 54] != dlsym(lib, "TIFFReadRGBAImage"))
        return fail(interp, "slot 54");
    if (words[2 + 162] != dlsym(lib, "TIFFInitOrloLog"))
        return fail(interp, "slot 162");
    dlclose(lib);
    static const int reserved[] = {94,  95,  96,  97,  98,  99,  101, 102, 103, 104, 105, 106,
                                   107, 108, 109, 116, 117, 118, 119, 157, 158, 159, 160, 161};
    for (size_t i = 0; i < sizeof reserved / sizeof reserved[0]; i++)
        if (words[2 + reserved[i]] != NULL)
            return fail(interp, "reserved slot not null");
    return TCL_OK;
}

static int roundTrip(Tcl_Interp *interp, const char *path)
{
    TIFFHandle *out = TIFFOpen(path, "w");
    if (!out)
        return fail(interp, "TIFFOpen w failed");
    TIFFSetField(out, TAG_IMAGE_WIDTH, W);
    TIFFSetField(out, TAG_IMAGE_LENGTH, H);
    TIFFSetField(out, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(out, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(out, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    TIFFSetField(out, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(out, TAG_COMPRESSION, COMPRESSION_LZW);
    /* Four rows per strip split the 8 rows into two strips. */
    TIFFSetField(out, TAG_ROWS_PER_STRIP, 4);
    unsigned char row[W * 3];
    for (uint32_t y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            /* The largest values, 15 * 16 = 240 and 7 * 32 = 224, fit a byte, and every pixel
               differs from the others. LZW is lossless, so the check below can be exact. */
            row[3 * x] = (unsigned char)(x * 16);
            row[3 * x + 1] = (unsigned char)(y * 32);
            row[3 * x + 2] = 200;
        }
        if (TIFFWriteScanline(out, row, y, 0) != 1) {
            TIFFClose(out);
            return fail(interp, "TIFFWriteScanline failed");
        }
    }
    /* The file is closed before it is opened again for reading. */
    TIFFClose(out);

    TIFFHandle *in = TIFFOpen(path, "r");
    if (!in)
        return fail(interp, "TIFFOpen r failed");
    uint32_t raster[W * H];
    int ok = TIFFReadRGBAImage(in, W, H, raster, 1);
    TIFFClose(in);
    if (!ok)
        return fail(interp, "TIFFReadRGBAImage failed");
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++) {
            /* Image row 0 starts at raster index 7 * 16 = 112, and row 7 at index 0. */
            uint32_t p = raster[(H - 1 - y) * W + x]; /* bottom row first */
            if (RGBA_RED(p) != x * 16 || RGBA_GREEN(p) != y * 32 || RGBA_BLUE(p) != 200 ||
                RGBA_ALPHA(p) != 255)
                return fail(interp, "pixel mismatch");
        }
    return TCL_OK;
}

int Stubclient_Init(Tcl_Interp *interp)
{
    /* This must precede every other Tcl call, since with USE_TCL_STUBS they go through the table
       it sets up. */
    if (Tcl_InitStubs(interp, "8.3", 0) == NULL)
        return TCL_ERROR;
    /* The refusal must also leave the table pointer null. */
    if (Rastkit_InitStubs(interp, "4.0", 0) != NULL || rastkitStubsPtr != NULL)
        return fail(interp, "version 4.0 was satisfied");
    /* Drops whatever message the expected refusal left behind. */
    Tcl_ResetResult(interp);
    const char *version = Rastkit_InitStubs(interp, "3.9", 0);
    if (version == NULL)
        return TCL_ERROR;
    if (strcmp(version, "3.9.4") != 0)
        return fail(interp, "unexpected version");
    /* The loading script must set both global variables first. */
    const char *library = Tcl_GetVar(interp, "stubclient_library", TCL_GLOBAL_ONLY);
    const char *path = Tcl_GetVar(interp, "stubclient_file", TCL_GLOBAL_ONLY);
    if (!library || !path)
        return fail(interp, "stubclient_library or stubclient_file not set");
    if (checkLayout(interp, library) != TCL_OK)
        return TCL_ERROR;
    return roundTrip(interp, path);
}
