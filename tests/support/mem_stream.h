/*
 * mem_stream.h - an in-memory file for tests, fuzz targets and benchmarks:
 * a growable byte vector behind the client I/O procedures, so callers
 * open, write and re-read files without touching the disk, and can
 * hand-craft hostile bytes.
 *
 * A stream made over caller-owned bytes (the const constructor) is
 * read-only: writes fail, and mapping hands out those very bytes, so a
 * decoder that writes into its mapped input is caught (libFuzzer checks
 * that its input is unchanged).
 */
#ifndef RK_TEST_MEM_STREAM_H
#define RK_TEST_MEM_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rastkit.h"

struct MemStream {
    std::vector<uint8_t> bytes;  // the file, unless the stream is read-only
    uint32_t pos = 0;
    bool allowMap = true;  // whether mapProc succeeds
    bool offerMap = true;  // whether openBig passes map procedures at all
    int mapCalls = 0;
    int closeCalls = 0;
    int writeLimit = -1;  // >= 0: writes fail after this many bytes in total

    MemStream() = default;
    explicit MemStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    // A read-only file over `size` bytes the caller keeps alive.
    MemStream(const uint8_t *data, size_t size) : view_(data), viewSize_(size), readOnly_(true) {}

    bool readOnly() const { return readOnly_; }
    const uint8_t *data() const { return readOnly_ ? view_ : bytes.data(); }
    size_t size() const { return readOnly_ ? viewSize_ : bytes.size(); }

    // Opens a handle on this stream with all seven procedures.
    TIFFHandle *open(const char *mode, const char *name = "mem.tif");
    // The same through the 64-bit procedures (TIFFClientOpenBig).
    TIFFHandle *openBig(const char *mode, const char *name = "mem.tif");

  private:
    const uint8_t *view_ = nullptr;
    size_t viewSize_ = 0;
    bool readOnly_ = false;
};

// Little helpers to hand-craft files.
void putU16(std::vector<uint8_t> &v, uint16_t x, bool big = false);
void putU32(std::vector<uint8_t> &v, uint32_t x, bool big = false);
std::vector<uint8_t> hexBytes(const std::string &hex);  // "49 49 2a 00"

#endif
