/*
 * builtin_codecs.cpp - the fixed table of codecs the library knows, in the
 * order the registry scans it.  Schemes known only by name and number use
 * NotConfigured, so their directories are still accepted while any access
 * to their image data reports that support is missing.
 */
#include "core/handle.h"

namespace {
/* CodecEntry carries a mutable name for client registrations; the built-in
 * names are never written through. */
constexpr char *name(const char *text) { return const_cast<char *>(text); }
}  // namespace

extern "C" const CodecEntry _TIFFBuiltinCODECS[] = {
    {name("None"), COMPRESSION_NONE, TIFFInitDumpMode},
    {name("LZW"), COMPRESSION_LZW, TIFFInitLZW},
    {name("PackBits"), COMPRESSION_PACKBITS, TIFFInitPackBits},
    {name("ThunderScan"), COMPRESSION_THUNDERSCAN, TIFFInitThunderScan},
    {name("NeXT"), COMPRESSION_NEXT, TIFFInitNeXT},
    {name("JPEG"), COMPRESSION_JPEG, NotConfigured},
    {name("Old-style JPEG"), COMPRESSION_OLD_JPEG, NotConfigured},
    {name("CCITT RLE"), COMPRESSION_CCITT_RLE, TIFFInitCCITTRLE},
    {name("CCITT RLE/W"), COMPRESSION_CCITT_RLEW, TIFFInitCCITTRLEW},
    {name("CCITT Group 3"), COMPRESSION_CCITT_FAX3, TIFFInitCCITTFax3},
    {name("CCITT Group 4"), COMPRESSION_CCITT_FAX4, TIFFInitCCITTFax4},
    {name("ISO JBIG"), COMPRESSION_JBIG, NotConfigured},
    {name("Deflate"), COMPRESSION_DEFLATE, NotConfigured},
    {name("AdobeDeflate"), COMPRESSION_ADOBE_DEFLATE, NotConfigured},
    {name("PixarLog"), COMPRESSION_PIXARLOG, NotConfigured},
    {name("OrloLog"), COMPRESSION_ORLO_LOG, TIFFInitOrloLog},
    {name("OrloLog24"), COMPRESSION_ORLO_LOG24, TIFFInitOrloLog},
    {nullptr, 0, nullptr},
};
