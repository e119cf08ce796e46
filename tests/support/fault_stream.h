/*
 * fault_stream.h - an in-memory file whose client procedures fail on
 * demand: the Nth read, write, seek, size or map call fails, a read or
 * write returns a short count, or every write from the Nth on fails (a
 * full disk).  Calls are counted per kind so that a test can first count
 * the failure points of an operation and then fail each one in turn.
 */
#ifndef RK_TEST_FAULT_STREAM_H
#define RK_TEST_FAULT_STREAM_H

#include <array>
#include <cstdint>
#include <vector>

#include "rastkit.h"

enum class IoCall { Read, Write, Seek, Size, Map };
enum class IoFault { Fail, Short, DiskFull };
constexpr int kIoCalls = 5;

struct FaultStream {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    std::array<uint64_t, kIoCalls> calls{};
    IoCall target = IoCall::Read;
    IoFault fault = IoFault::Fail;
    uint64_t failAt = 0;  // 0: nothing fails
    bool injected = false;

    FaultStream() = default;
    explicit FaultStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}

    // Counts from 0 again and fails call n of `call` (0: none).
    void arm(IoCall call, uint64_t n, IoFault how = IoFault::Fail);
    uint64_t count(IoCall call) const { return calls[int(call)]; }
    // Whether this call of `call` is to fail; counts it.
    bool hit(IoCall call);

    // Through the 64-bit procedures when the mode has the BigTIFF letter
    // '8' or the bytes are a BigTIFF file; else through the classic ones.
    TIFFHandle *open(const char *mode, const char *name = "fault.tif");
};

#endif
