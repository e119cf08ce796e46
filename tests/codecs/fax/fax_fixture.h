// Shared by the fax codec tests: bilevel test images, a bit-string builder
// for byte-exact expectations, and a handle with no file behind it whose
// fax codec slots the tests drive directly (raw buffers set by the test).
#ifndef RK_TEST_FAX_FIXTURE_H
#define RK_TEST_FAX_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/fax/fax_state.h"
#include "support/blank_handle.h"

// A packed bilevel image, first pixel in the most significant bit, 1 = black.
struct Bitmap {
    uint32_t width = 0, rows = 0, rowBytes = 0;
    std::vector<uint8_t> bits;

    Bitmap() = default;
    Bitmap(uint32_t w, uint32_t r, uint8_t fill = 0)
        : width(w), rows(r), rowBytes((w + 7) / 8), bits(size_t(rowBytes) * r, fill)
    {}

    bool get(uint32_t x, uint32_t y) const
    {
        return (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    }
    void set(uint32_t x, uint32_t y, bool black)
    {
        uint8_t &b = bits[y * rowBytes + x / 8];
        const uint8_t m = uint8_t(0x80 >> (x % 8));
        b = black ? uint8_t(b | m) : uint8_t(b & ~m);
    }
    bool rowIsWhite(uint32_t y) const
    {
        for (uint32_t x = 0; x < width; x++)
            if (get(x, y))
                return false;
        return true;
    }
    // Pad bits past the width are not pixels: clear them so images compare.
    void clearPadding()
    {
        for (uint32_t y = 0; y < rows; y++)
            for (uint32_t x = width; x < rowBytes * 8; x++)
                set(x, y, false);
    }
    bool operator==(const Bitmap &o) const
    {
        return width == o.width && rows == o.rows && bits == o.bits;
    }
};

// Text-like strokes: short black bars and blobs on white, rows that resemble
// their neighbours.
inline Bitmap textImage(uint32_t w, uint32_t r, unsigned seed)
{
    Bitmap img(w, r);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < r; y++) {
        const bool line = (y / 12) % 2 == 0;
        for (uint32_t x = 0; line && x < w;) {
            const uint32_t gap = 2 + rng() % 20, bar = 1 + rng() % 6;
            x += gap;
            for (uint32_t k = 0; k < bar && x < w; k++, x++)
                img.set(x, y, ((x * 7 + y / 3) % 11) < 8);
        }
    }
    return img;
}

inline Bitmap ditherImage(uint32_t w, uint32_t r, unsigned seed)
{
    Bitmap img(w, r);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < r; y++)
        for (uint32_t x = 0; x < w; x++)
            img.set(x, y, (rng() % 256) < (x * 255) / (w ? w : 1));
    return img;
}

inline Bitmap alternatingImage(uint32_t w, uint32_t r)
{
    Bitmap img(w, r);
    for (uint32_t y = 0; y < r; y++)
        for (uint32_t x = 0; x < w; x++)
            img.set(x, y, (x + y) & 1);
    return img;
}

// Long runs past 2560 in both colours, starting with black on odd rows.
inline Bitmap longRunImage(uint32_t w, uint32_t r)
{
    Bitmap img(w, r);
    for (uint32_t y = 0; y < r; y++)
        for (uint32_t x = 0; x < w; x++)
            img.set(x, y, ((x + (y & 1) * 2700) / 2700) & 1);
    return img;
}

// Bits written first-bit-first, turned into bytes (zero-padded).
struct Bits {
    std::string s;
    Bits &operator+=(const std::string &more)
    {
        s += more;
        return *this;
    }
    // Zero bits until the length is `phase` modulo 8 (fill bits before an EOL: phase 4).
    Bits &padTo(size_t phase)
    {
        while (s.size() % 8 != phase)
            s += '0';
        return *this;
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((s.size() + 7) / 8, 0);
        for (size_t i = 0; i < s.size(); i++)
            if (s[i] == '1')
                out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }
};

inline std::string bitString(const std::vector<uint8_t> &bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; i--)
            s += ((b >> i) & 1) ? '1' : '0';
    return s;
}

inline std::vector<uint8_t> reversedBytes(std::vector<uint8_t> bytes)
{
    const unsigned char *rev = TIFFGetBitRevTable(1);
    for (uint8_t &b : bytes)
        b = rev[b];
    return bytes;
}

// A blank handle with a default directory for one fax scheme.
class FaxHandle {
  public:
    FaxHandle(uint16_t scheme, uint32_t width, uint32_t rows, uint32_t options = 0,
              int openMode = O_RDWR)
    {
        blank_->fileName = const_cast<char *>("fax.tif");
        blank_->openMode = openMode;
        EXPECT_TRUE(TIFFSetField(h_, TAG_IMAGE_WIDTH, width));
        EXPECT_TRUE(TIFFSetField(h_, TAG_IMAGE_LENGTH, rows));
        EXPECT_TRUE(TIFFSetField(h_, TAG_BITS_PER_SAMPLE, 1));
        EXPECT_TRUE(TIFFSetField(h_, TAG_ROWS_PER_STRIP, rows));
        EXPECT_TRUE(TIFFSetField(h_, TAG_COMPRESSION, scheme));
        if (options != 0) {
            EXPECT_TRUE(
                TIFFSetField(h_, scheme == 4 ? TAG_GROUP4_OPTIONS : TAG_GROUP3_OPTIONS, options));
        }
    }
    ~FaxHandle()
    {
        h_->openMode = O_RDONLY;  // nothing to flush
        h_->rawData = nullptr;
    }
    FaxHandle(const FaxHandle &) = delete;
    FaxHandle &operator=(const FaxHandle &) = delete;

    TIFFHandle *get() const { return h_; }
    TIFFHandle *operator->() const { return h_; }
    FaxState *state() const { return faxState(h_); }

    bool setup(bool encode)
    {
        if (h_->flags & HF_CODEC_READY)
            return true;
        if (!(encode ? h_->setupEncode : h_->setupDecode)(h_))
            return false;
        h_->flags |= HF_CODEC_READY;
        return true;
    }

    // Encodes the image (or its first `size` bytes) as one strip; `close`
    // adds what closeCodec writes.
    std::vector<uint8_t> encode(const Bitmap &img, bool close = false, int32_t size = -1,
                                size_t room = 1 << 22)
    {
        EXPECT_TRUE(setup(true));
        output_.assign(room, 0);
        h_->rawData = h_->rawCursor = output_.data();
        h_->rawDataSize = int32_t(room);
        h_->rawCount = 0;
        EXPECT_EQ(h_->preEncode(h_, 0), 1);
        std::vector<uint8_t> rows = img.bits;
        EXPECT_EQ(h_->encodeStrip(h_, rows.data(), size < 0 ? int32_t(rows.size()) : size, 0), 1);
        EXPECT_EQ(h_->postEncode(h_), 1);
        if (close) {
            h_->flags |= HF_WRITING_STARTED;
            h_->closeCodec(h_);
            h_->flags &= ~HF_WRITING_STARTED;
        }
        std::vector<uint8_t> out(output_.begin(), output_.begin() + h_->rawCount);
        h_->rawData = h_->rawCursor = nullptr;
        h_->rawCount = h_->rawDataSize = 0;
        return out;
    }

    // Starts decoding a strip holding `bytes`.
    void startDecode(const std::vector<uint8_t> &bytes)
    {
        ASSERT_TRUE(setup(false));
        input_ = bytes;
        h_->rawData = h_->rawCursor = input_.data();
        h_->rawDataSize = h_->rawCount = int32_t(input_.size());
        ASSERT_EQ(h_->preDecode(h_, 0), 1);
    }

    // Decodes `rows` rows of the strip into `out` (sized to hold them).
    int decode(const std::vector<uint8_t> &bytes, Bitmap &out, uint32_t rows)
    {
        startDecode(bytes);
        return h_->decodeStrip(h_, out.bits.data(), int32_t(rows * out.rowBytes), 0);
    }

  private:
    BlankHandle blank_;
    TIFFHandle *const h_ = blank_.get();
    std::vector<uint8_t> output_;
    std::vector<uint8_t> input_;
};

#endif
