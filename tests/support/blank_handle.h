/*
 * blank_handle.h - a handle with no file behind it: zeroed, then given the
 * library's own directory defaults (TIFFDefaultDirectory: the values, the
 * core tag table, the root tag hooks and the codec of Compression 1), read
 * only and in the default fill order, as an open would leave it.  Tests of
 * pure arithmetic, of in-memory services (tag registry, client info) and of
 * codec slot routines fill its fields and raw buffer directly; benchmarks
 * drive codecs on it.  Raw buffers stay the caller's (the handle does not
 * own them).  It is released like any handle (TIFFCleanup), so the leak check sees what those services left.
 */
#ifndef RK_TEST_BLANK_HANDLE_H
#define RK_TEST_BLANK_HANDLE_H

#include <cstring>

#include "core/handle.h"

class BlankHandle {
  public:
    static constexpr const char *kName = "blank.tif";
    // NoTagTable: the table is emptied after the defaults, for tests of the
    // registry's own set-up and merging.
    enum Tags { CoreTagTable, NoTagTable };

    explicit BlankHandle(Tags tags = CoreTagTable)
    {
        h_ = static_cast<TIFFHandle *>(_TIFFmalloc(sizeof(TIFFHandle)));
        memset(h_, 0, sizeof(TIFFHandle));
        h_->fileName = const_cast<char *>(kName);
        h_->openMode = O_RDONLY;
        h_->flags = FILL_ORDER_MSB2LSB;
        TIFFDefaultDirectory(h_);
        if (tags == NoTagTable) {
            _TIFFfree(h_->fieldTable);
            h_->fieldTable = nullptr;
            h_->fieldCount = 0;
            h_->lastFoundField = nullptr;
        }
    }
    ~BlankHandle() { TIFFCleanup(h_); }
    BlankHandle(const BlankHandle &) = delete;
    BlankHandle &operator=(const BlankHandle &) = delete;

    TIFFHandle *get() const { return h_; }

    // Installs the built-in core table again, as every directory set-up does.
    void setupCore()
    {
        size_t count = 0;
        const FieldInfo *core = _TIFFGetFieldInfo(&count);
        _TIFFSetupFieldInfo(h_, core, count);
    }
    TIFFHandle *operator->() const { return h_; }
    DirValues &dir() const { return h_->dir; }

    // Lays the handle out as contiguous pixels (the default directory leaves
    // PlanarConfiguration unset, which sizes rows as one sample wide).
    void setPixels(uint32_t width, uint32_t length, uint16_t bits, uint16_t samples)
    {
        DirValues &d = h_->dir;
        d.imageWidth = width;
        d.imageLength = length;
        d.bitsPerSample = bits;
        d.samplesPerPixel = samples;
        d.planarConfig = PLANAR_CONFIGURATION_CONTIG;
    }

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
