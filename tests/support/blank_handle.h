/*
 * blank_handle.h - a handle with no file behind it: zeroed, the directory
 * at its default values and the default codec slots installed.  Tests of
 * pure arithmetic and of codec slot routines fill its directory fields and
 * raw buffer directly.
 */
#ifndef RK_TEST_BLANK_HANDLE_H
#define RK_TEST_BLANK_HANDLE_H

#include <cstring>

#include "core/handle.h"

class BlankHandle {
public:
    static constexpr const char *kName = "blank.tif";

    BlankHandle()
    {
        h_ = static_cast<TIFFHandle *>(_TIFFmalloc(sizeof(TIFFHandle)));
        memset(h_, 0, sizeof(TIFFHandle));
        h_->fileName = const_cast<char *>(kName);
        DirValues &d = h_->dir;
        d.imageDepth = 1;
        d.tileDepth = 1;
        d.bitsPerSample = 1;
        d.samplesPerPixel = 1;
        d.rowsPerStrip = UINT32_MAX;
        d.planarConfig = PLANAR_CONFIGURATION_CONTIG;
        d.compression = COMPRESSION_NONE;
        d.ycbcrSubsampling[0] = d.ycbcrSubsampling[1] = 2;
        h_->postDecode = _TIFFNoPostDecode;
        _TIFFSetDefaultCompressionState(h_);
    }
    ~BlankHandle()
    {
        h_->cleanupCodec(h_);
        _TIFFfree(h_);
    }
    BlankHandle(const BlankHandle &) = delete;
    BlankHandle &operator=(const BlankHandle &) = delete;

    TIFFHandle *get() const { return h_; }
    TIFFHandle *operator->() const { return h_; }
    DirValues &dir() const { return h_->dir; }

    // Points the raw buffer at `bytes` as a decoder would find it.
    void setRawInput(uint8_t *bytes, int32_t count)
    {
        h_->rawData = h_->rawCursor = bytes;
        h_->rawDataSize = h_->rawCount = count;
    }
    // Points the raw buffer at an empty output buffer of `size` bytes.
    void setRawOutput(uint8_t *bytes, int32_t size)
    {
        h_->rawData = h_->rawCursor = bytes;
        h_->rawDataSize = size;
        h_->rawCount = 0;
    }

private:
    TIFFHandle *h_;
};

#endif
