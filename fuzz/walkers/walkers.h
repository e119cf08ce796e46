/*
 * walkers.h - what each fuzz target does with one input, as a library that
 * the libFuzzer targets (fuzz/target.cpp) and the test that replays the
 * kept inputs of tests/fuzz_regressions/ share.  A walker returns 0 for
 * every input; a fault the library does not report itself (a lossless
 * round trip that gives back other samples) goes to the fault handler,
 * which aborts unless a caller installs its own.
 */
#ifndef RK_FUZZ_WALKERS_H
#define RK_FUZZ_WALKERS_H

#include <cstddef>
#include <cstdint>

namespace rkfuzz {

using Walker = int (*)(const uint8_t *data, size_t size);

// The walker of target fuzz_<name> (whose kept inputs live in <name>/), or null.
Walker findWalker(const char *name);

using FaultHandler = void (*)(const char *what);
// Null restores the default, which prints the fault and aborts.
void setFaultHandler(FaultHandler handler);

// The walkers themselves.
int walkRead(const uint8_t *data, size_t size);
int walkWrite(const uint8_t *data, size_t size);
int walkLzw(const uint8_t *data, size_t size);
int walkPackBits(const uint8_t *data, size_t size);
int walkNeXT(const uint8_t *data, size_t size);
int walkThunderScan(const uint8_t *data, size_t size);
int walkLogLuv(const uint8_t *data, size_t size);
int walkFaxRle(const uint8_t *data, size_t size);
int walkFaxRleW(const uint8_t *data, size_t size);
int walkFaxG3(const uint8_t *data, size_t size);
int walkFaxG4(const uint8_t *data, size_t size);

}  // namespace rkfuzz

#endif
