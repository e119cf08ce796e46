// The table of walkers by fuzz target name (see walkers.h).
#include "walkers.h"

#include <cstring>

namespace rkfuzz {
namespace {

struct NamedWalker {
    const char *name;
    Walker walk;
};

// Keep the names unique: the lookup returns the first match, so a later entry with the same name
// would never be reached.
constexpr NamedWalker kWalkers[] = {
    {"read", walkRead},         {"write", walkWrite},    {"lzw", walkLzw},
    {"packbits", walkPackBits}, {"next", walkNeXT},      {"thunderscan", walkThunderScan},
    {"logluv", walkLogLuv},     {"fax_rle", walkFaxRle}, {"fax_rlew", walkFaxRleW},
    {"fax_g3", walkFaxG3},      {"fax_g4", walkFaxG4},
};

}  // namespace

Walker findWalker(const char *name)
{
    // Whole strings are compared, case included, so "fax_rle" cannot pick "fax_rlew"; strcmp needs
    // a non-null name.
    for (const NamedWalker &w : kWalkers)
        if (strcmp(w.name, name) == 0)
            return w.walk;
    return nullptr;
}

}  // namespace rkfuzz
