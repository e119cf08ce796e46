// target.cpp - the libFuzzer entry of every fuzz target: built once per
// target with RK_FUZZ_TARGET naming its walker (walkers/walkers.h).
#include <cstdlib>

#include "walkers/walkers.h"

#ifndef RK_FUZZ_TARGET
#error "RK_FUZZ_TARGET must name the walker"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const rkfuzz::Walker walk = rkfuzz::findWalker(RK_FUZZ_TARGET);
    if (walk == nullptr)
        abort();  // a target without a walker is a build mistake
    return walk(data, size);
}
