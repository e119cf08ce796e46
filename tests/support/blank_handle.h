/*
 * blank_handle.h - a handle with no file behind it: zeroed, the directory
 * at its default values and the default codec slots installed.  Tests of
 * pure arithmetic, of in-memory services (tag registry, client info) and of
 * codec slot routines fill its fields and raw buffer directly.  It releases
 * what those services allocate: the codec state, the tag table, anonymous
 * tag records and client-info links.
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
        for (ClientInfoLink *link = h_->clientInfoList; link != nullptr;) {
            ClientInfoLink *next = link->next;
            _TIFFfree(link->name);
            _TIFFfree(link);
            link = next;
        }
        rk::freeAnonFields(h_);
        _TIFFfree(h_->fieldTable);
        _TIFFfree(h_);
    }
    BlankHandle(const BlankHandle &) = delete;
    BlankHandle &operator=(const BlankHandle &) = delete;

    TIFFHandle *get() const { return h_; }

    // Installs the built-in core table, as every directory set-up does.
    void setupCore()
    {
        size_t count = 0;
        const FieldInfo *core = _TIFFGetFieldInfo(&count);
        _TIFFSetupFieldInfo(h_, core, count);
    }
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
