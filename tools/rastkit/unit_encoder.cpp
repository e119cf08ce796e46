// Encoding strips and tiles into memory: the file holds only the header and
// the unit being encoded, so that each unit lands right after the header.
#include "unit_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives the TIFF library an in-memory file and collects what it writes for one strip or tile at a
// time. open connects the handle to the callbacks, which work on the object's buffer and position;
// encode cuts that buffer back to the header, lets the library write a unit, and copies out what
// follows. open must succeed before encode is called, and the object must outlive its handle's
// use.
constexpr uint32_t kHeaderBytes = 8;

}  // namespace

struct UnitEncoderProcs {
    static UnitEncoder *self(void *data) { return static_cast<UnitEncoder *>(data); }
    static int32_t read(void *data, void *buffer, int32_t size)
    {
        // Clamped to what is left, so a read at or past the end returns 0.
        UnitEncoder *e = self(data);
        size_t n = std::min<size_t>(size_t(size),
                                    e->file_.size() - std::min<size_t>(e->at_, e->file_.size()));
        memcpy(buffer, e->file_.data() + e->at_, n);
        e->at_ += uint32_t(n);
        return int32_t(n);
    }
    static int32_t write(void *data, void *buffer, int32_t size)
    {
        UnitEncoder *e = self(data);
        size_t end = size_t(e->at_) + size_t(size);
        if (end > INT32_MAX)
            return -1;
        // Growing fills any gap left by a seek past the end with zeros.
        if (end > e->file_.size())
            e->file_.resize(end);
        memcpy(e->file_.data() + e->at_, buffer, size_t(size));
        e->at_ = uint32_t(end);
        return size;
    }
    static uint32_t seek(void *data, uint32_t offset, int whence)
    {
        UnitEncoder *e = self(data);
        int64_t base = whence == SEEK_SET ? 0
            : whence == SEEK_CUR          ? e->at_
                                          : int64_t(e->file_.size());
        // Relative offsets are read as signed, so 4294967292 moves back 4 bytes.
        int64_t to = base + (whence == SEEK_SET ? int64_t(offset) : int64_t(int32_t(offset)));
        if (to < 0 || to > INT32_MAX)
            return UINT32_MAX;
        e->at_ = uint32_t(to);
        return e->at_;
    }
    static uint32_t size(void *data) { return uint32_t(self(data)->file_.size()); }
    static int close(void *) { return 0; }
};

UnitEncoder::~UnitEncoder()
{
    if (tif_)
        TIFFCleanup(tif_);  // nothing to flush: no directory is ever written
}

TIFFHandle *UnitEncoder::open(const char *name, const char *mode)
{
    tif_ = TIFFClientOpen(name, mode, this, UnitEncoderProcs::read, UnitEncoderProcs::write,
                          UnitEncoderProcs::seek, UnitEncoderProcs::close, UnitEncoderProcs::size,
                          nullptr, nullptr);
    return tif_;
}

bool UnitEncoder::encode(uint32_t unit, uint8_t *data, int32_t size, std::vector<uint8_t> *bytes)
{
    // Drops the previous unit but keeps the header bytes already in the buffer.
    file_.resize(kHeaderBytes);
    at_ = kHeaderBytes;
    int32_t n = TIFFIsTiled(tif_) ? TIFFWriteEncodedTile(tif_, unit, data, size)
                                  : TIFFWriteEncodedStrip(tif_, unit, data, size);
    // On failure *bytes keeps its former contents.
    if (n < 0)
        return false;
    bytes->assign(file_.begin() + kHeaderBytes, file_.end());
    return true;
}
