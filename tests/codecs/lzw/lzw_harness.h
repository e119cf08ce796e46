/*
 * lzw_harness.h - LZW installed on a blank handle and driven through its
 * slots in the core's call order, plus a small independent LZW encoder
 * (a plain dictionary) that can also produce the old least-significant-
 * bit-first variant and deliberately wrong streams.
 */
#ifndef RK_TEST_LZW_HARNESS_H
#define RK_TEST_LZW_HARNESS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "codecs/lzw/lzw_state.h"
#include "support/blank_handle.h"

using Bytes = std::vector<uint8_t>;

/* Packs codes of the given widths, most or least significant bit first;
 * a final partial byte is padded with zero bits. */
class CodePacker {
  public:
    explicit CodePacker(bool lsbFirst) : lsb_(lsbFirst) {}
    void put(uint32_t code, int width)
    {
        if (lsb_) {
            acc_ |= uint64_t(code) << bits_;
            bits_ += width;
            while (bits_ >= 8) {
                out_.push_back(uint8_t(acc_));
                acc_ >>= 8;
                bits_ -= 8;
            }
        } else {
            acc_ = (acc_ << width) | code;
            bits_ += width;
            while (bits_ >= 8) {
                bits_ -= 8;
                out_.push_back(uint8_t(acc_ >> bits_));
            }
        }
    }
    Bytes finish()
    {
        if (bits_ > 0)
            out_.push_back(lsb_ ? uint8_t(acc_) : uint8_t(acc_ << (8 - bits_)));
        bits_ = 0;
        return out_;
    }

  private:
    bool lsb_;
    uint64_t acc_ = 0;
    int bits_ = 0;
    Bytes out_;
};

struct RefOptions {
    bool lsbFirst = false;      // old-style packing
    bool lateWidening = false;  // widen one code later (old-style rule)
    bool clearWhenFull = true;  // clear when the next code reaches 4094
    bool eoi = true;
};

struct RefResult {
    Bytes bytes;
    std::vector<size_t> codeEnds;  // input bytes covered after each data code
};

/* Textbook LZW with a map dictionary; no ratio-based clearing. */
inline RefResult referenceLzw(const Bytes &data, RefOptions o = {})
{
    CodePacker out(o.lsbFirst);
    RefResult r;
    std::map<std::pair<int, int>, int> dict;
    int width = 9, next = 258;
    auto widen = [&] {
        if (next > (1 << width) - 1 + (o.lateWidening ? 1 : 0) && width < 12)
            width++;
    };
    out.put(256, width);
    if (data.empty()) {
        if (o.eoi)
            out.put(257, width);
        r.bytes = out.finish();
        return r;
    }
    int pending = data[0];
    for (size_t i = 1; i < data.size(); i++) {
        auto it = dict.find({pending, data[i]});
        if (it != dict.end()) {
            pending = it->second;
            continue;
        }
        out.put(pending, width);
        r.codeEnds.push_back(i);
        if (next < 4096)
            dict[{pending, data[i]}] = next++;
        pending = data[i];
        if (o.clearWhenFull && next == 4094) {
            out.put(256, width);
            dict.clear();
            next = 258;
            width = 9;
        } else {
            widen();
        }
    }
    out.put(pending, width);
    r.codeEnds.push_back(data.size());
    if (o.eoi)
        out.put(257, width);
    r.bytes = out.finish();
    return r;
}

inline Bytes randomBytes(size_t n, unsigned seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b)
        x = uint8_t(rng() % alphabet);
    return b;
}

/* A smooth gradient with mild noise, like a photograph's rows. */
inline Bytes smoothBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = uint8_t((i / 7) + rng() % 3);
    return b;
}

/* Flat stretches, smooth shading and noise in turn, so that the ratio
 * rises and falls and both kinds of clear happen. */
inline Bytes mixedBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const size_t len = std::min<size_t>(n - b.size(), 2000 + rng() % 30000);
        const Bytes part = rng() % 3 == 0 ? Bytes(len, uint8_t(rng()))
            : rng() % 2                   ? smoothBytes(len, rng())
                                          : randomBytes(len, rng(), 2 + rng() % 254);
        b.insert(b.end(), part.begin(), part.end());
    }
    return b;
}

/* The LZW codec on a blank handle. */
class LzwHandle {
  public:
    LzwHandle()
    {
        EXPECT_EQ(1, TIFFInitLZW(h_.get(), COMPRESSION_LZW));
        h_->dir.compression = COMPRESSION_LZW;
    }
    TIFFHandle *get() const { return h_.get(); }
    TIFFHandle *operator->() const { return h_.get(); }
    LzwState *state() const { return lzwState(h_.get()); }

    /* Image layout; scanlineSize is cached as the directory code would. */
    void layout(uint32_t width, uint16_t bits, uint16_t samples, uint16_t planar = 1,
                uint16_t format = SAMPLE_FORMAT_UINT)
    {
        DirValues &d = h_->dir;
        d.imageWidth = width;
        d.bitsPerSample = bits;
        d.samplesPerPixel = samples;
        d.planarConfig = planar;
        d.sampleFormat = format;
        h_->scanlineSize = TIFFScanlineSize(h_.get());
    }
    /* Makes the image tiled with tiles of the given size. */
    void tiles(uint32_t width, uint32_t length)
    {
        h_->flags |= HF_TILED;
        h_->dir.tileWidth = width;
        h_->dir.tileLength = length;
    }

    /* setupEncode and preEncode into a fresh output buffer. */
    bool beginEncode(int32_t bufferSize = 1 << 20)
    {
        out_.assign(size_t(bufferSize), 0);
        h_.setRawOutput(out_.data(), bufferSize);
        return h_->setupEncode(h_.get()) && h_->preEncode(h_.get(), 0);
    }
    /* postEncode; the bytes held in the output buffer. */
    Bytes endEncode()
    {
        EXPECT_EQ(1, h_->postEncode(h_.get()));
        return Bytes(out_.begin(), out_.begin() + h_->rawCount);
    }
    /* One strip: encodeStrip, or one encodeRow per row when rowSize > 0. */
    Bytes encode(Bytes data, int32_t rowSize = 0)
    {
        if (!beginEncode())
            return {};
        lastData_ = std::move(data);
        const int32_t size = int32_t(lastData_.size());
        int ok = 1;
        if (rowSize > 0) {
            for (int32_t at = 0; at < size && ok > 0; at += rowSize)
                ok =
                    h_->encodeRow(h_.get(), lastData_.data() + at, std::min(rowSize, size - at), 0);
        } else {
            ok = h_->encodeStrip(h_.get(), lastData_.data(), size, 0);
        }
        EXPECT_GT(ok, 0);
        return endEncode();
    }
    /* The caller's buffer as the last encode call left it. */
    const Bytes &encodedInput() const { return lastData_; }

    /* Starts a strip with these raw bytes (setupDecode once, preDecode). */
    bool start(const Bytes &raw)
    {
        raw_ = raw;
        h_.setRawInput(raw_.data(), int32_t(raw_.size()));
        if (!setUp_ && !h_->setupDecode(h_.get()))
            return false;
        setUp_ = true;
        return h_->preDecode(h_.get(), 0) != 0;
    }
    int decodeStrip(uint8_t *buffer, int32_t count)
    {
        return h_->decodeStrip(h_.get(), buffer, count, 0);
    }
    int decodeRow(uint8_t *buffer, int32_t count)
    {
        return h_->decodeRow(h_.get(), buffer, count, 0);
    }

    /* Decodes a whole strip; empty on failure. */
    Bytes decode(const Bytes &raw, size_t size)
    {
        Bytes out(size);
        if (!start(raw) || decodeStrip(out.data(), int32_t(size)) <= 0)
            return {};
        return out;
    }

  private:
    BlankHandle h_;
    Bytes out_, raw_, lastData_;
    bool setUp_ = false;
};

#endif
