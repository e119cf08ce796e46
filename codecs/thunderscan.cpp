/*
 * thunderscan.cpp - the ThunderScan decoder (Compression 32809) for 4-bit
 * grey images, two pixels per byte, high nibble first.  Each byte is a
 * code: bits 6-7 choose a run of the last pixel, up to three 2-bit deltas,
 * up to two 3-bit deltas or one raw value; bits 0-5 are its data.  Values
 * are taken modulo 16; the last pixel is 0 at the start of each row.
 * There is no state between calls and no encoder.
 *
 * A row ends at its width: delta pixels beyond it are dropped, and a run
 * that would pass it writes nothing and fails the row ("Too much").
 */
#include "codecs/row_decode.h"
#include "core/report.h"

namespace {

enum : uint8_t { kRun = 0x00, kTwoBitDeltas = 0x40, kThreeBitDeltas = 0x80, kRaw = 0xC0 };

constexpr int kTwoBitSkip = 2;
constexpr int kThreeBitSkip = 4;
constexpr int twobitdeltas[4] = {0, 1, 0, -1};
constexpr int threebitdeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};

/* One row being produced. */
struct RowWriter {
    uint8_t *op;
    uint32_t pixels; /* produced so far */
    uint32_t width;
    uint32_t last; /* last pixel value */

    /* An even pixel assigns the whole byte (low nibble 0), an odd one ORs
     * the low nibble in; without a branch on which, as deltas mix both. */
    void set(int value)
    {
        if (pixels >= width)
            return;
        last = (uint32_t)value & 0xF;
        const uint32_t odd = pixels++ & 1;
        const uint8_t kept = (uint8_t)(*op & (0u - odd));
        *op = (uint8_t)(kept | (last << ((odd ^ 1) << 2)));
        op += odd;
    }

    void run(int m)
    {
        uint8_t doubled;
        if (pixels & 1) {
            /* Complete the half-filled byte first. */
            *op |= (uint8_t)last;
            doubled = *op++;
            pixels++;
            m--;
        } else {
            doubled = (uint8_t)(last * 0x11);
        }
        pixels = (uint32_t)((int64_t)pixels + m);
        if (pixels <= width && m > 0) {
            const int bytes = (m + 1) / 2;
            memset(op, doubled, (size_t)bytes);
            op += bytes;
            if (m & 1)
                *--op &= 0xF0; /* odd count: the last byte holds one pixel */
        } else if (m == -1) {
            *--op &= 0xF0; /* an empty run undoes the completion above */
        }
    }
};

/* Decodes one row; the input position is kept even when the row fails. */
bool decodeRow(TIFFHandle *handle, const uint8_t *&cur, const uint8_t *end, uint8_t *row,
               uint32_t width)
{
    RowWriter w{row, 0, width, 0};
    while (cur < end && w.pixels < width) {
        const int n = *cur++;
        switch (n & 0xC0) {
        case kRun:
            w.run(n & 0x3F);
            break;
        case kTwoBitDeltas:
            for (int shift = 4; shift >= 0; shift -= 2) {
                int code = (n >> shift) & 3;
                if (code != kTwoBitSkip)
                    w.set((int)w.last + twobitdeltas[code]);
            }
            break;
        case kThreeBitDeltas:
            for (int shift = 3; shift >= 0; shift -= 3) {
                int code = (n >> shift) & 7;
                if (code != kThreeBitSkip)
                    w.set((int)w.last + threebitdeltas[code]);
            }
            break;
        case kRaw:
            w.set(n);
            break;
        }
    }
    if (w.pixels == width)
        return true;
    return rk::reportError(handle, handle->fileName,
                           "ThunderDecode: %s data at scanline %ld (%lu != %lu)",
                           w.pixels < width ? "Not enough" : "Too much", (long)handle->row,
                           (unsigned long)w.pixels, (unsigned long)width);
}

int ThunderSetupDecode(TIFFHandle *handle)
{
    return checkRowCodecLayout(handle, "ThunderDecode", 4);
}

int ThunderDecodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t sample)
{
    const RowGeometry g = rowGeometry(handle, 2);
    const uint8_t *cur = handle->rawCursor;
    const uint8_t *const end = cur + (handle->rawCount > 0 ? handle->rawCount : 0);
    auto rowDecoder = [&](uint8_t *row) {
        bool ok = decodeRow(handle, cur, end, row, g.pixels);
        handle->rawCursor = const_cast<uint8_t *>(cur);
        handle->rawCount = (int32_t)(end - cur);
        return ok;
    };
    return decodeRows(handle, "ThunderDecode", buffer, count, g.rowBytes, rowDecoder);
}

}  // namespace

extern "C" int TIFFInitThunderScan(TIFFHandle *handle, int scheme)
{
    handle->setupDecode = ThunderSetupDecode;
    handle->decodeRow = handle->decodeStrip = ThunderDecodeRow;
    return 1;
}
