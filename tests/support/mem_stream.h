/*
 * mem_stream.h - an in-memory file for tests: a growable byte vector behind
 * the client I/O procedures, so tests open, write and re-read files without
 * touching the disk, and can hand-craft hostile bytes.
 */
#ifndef RK_TEST_MEM_STREAM_H
#define RK_TEST_MEM_STREAM_H

#include <cstdint>
#include <string>
#include <vector>

#include "rastkit.h"

struct MemStream {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    bool allowMap = true;  // whether mapProc succeeds
    int mapCalls = 0;
    int closeCalls = 0;
    int writeLimit = -1;  // >= 0: writes fail after this many bytes in total

    MemStream() = default;
    explicit MemStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}

    // Opens a handle on this stream with all seven procedures.
    TIFFHandle *open(const char *mode, const char *name = "mem.tif");
};

// Little helpers to hand-craft files.
void putU16(std::vector<uint8_t> &v, uint16_t x, bool big = false);
void putU32(std::vector<uint8_t> &v, uint32_t x, bool big = false);
std::vector<uint8_t> hexBytes(const std::string &hex);  // "49 49 2a 00"

#endif
