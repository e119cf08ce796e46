/*
 * dir_navigate.cpp - moving along the directory chain: counting the
 * directories, making directory n or the directory at an offset current,
 * the current offset and last-directory tests, and unlinking a directory
 * from the chain of a writable file.
 *
 * Walks follow only the links (4 bytes, 8 in BigTIFF) (TIFFAdvanceDirectory) and end at an
 * offset already visited, so a chain that loops back can never hang them.
 */
#include "dir/dir_fetch.h"
#include "core/endian.h"
#include "core/file_io.h"
#include "core/report.h"

namespace {

constexpr char kAdvanceModule[] = "TIFFAdvanceDirectory";

bool useMapping(const TIFFHandle *handle)
{
    return (handle->flags & HF_MEMMAPPED) && handle->mapBase != nullptr;
}

void reportCountError(TIFFHandle *handle)
{
    RK_FAIL(handle, kAdvanceModule, "Error fetching directory count");
}

void reportLinkError(TIFFHandle *handle)
{
    RK_FAIL(handle, kAdvanceModule, "Error fetching directory link");
}

/* Exactly size bytes at offset of the mapping. */
bool copyFromMapping(const TIFFHandle *handle, uint64_t offset, void *out, uint32_t size)
{
    if (offset > handle->mapSize || size > handle->mapSize - offset)
        return false;
    memcpy(out, handle->mapBase + offset, size);
    return true;
}

/* The entry count at offset; a BigTIFF count beyond 16 bits is refused
 * as directory reading refuses it. */
bool readEntryCount(TIFFHandle *handle, uint64_t offset, uint64_t *entries)
{
    const uint32_t width = rk::dirCountBytes(handle);
    uint8_t bytes[8] = {};
    const bool got = useMapping(handle) ? copyFromMapping(handle, offset, bytes, width)
                                        : rk::readAt(handle, offset, bytes, int32_t(width));
    if (!got)
        return false;
    uint16_t narrow = 0;
    memcpy(&narrow, bytes, 2);
    uint64_t wide = 0;
    memcpy(&wide, bytes, 8);
    *entries = handle->bigTiff ? (isSwapped(handle) ? rk::byteSwap(wide) : wide)
                               : (isSwapped(handle) ? rk::byteSwap(narrow) : narrow);
    return *entries <= UINT16_MAX;
}

/* Replaces *offset by the offset of the following directory; the position
 * of the link that held it goes to *linkPosition when asked. */
bool TIFFAdvanceDirectory(TIFFHandle *handle, uint64_t *offset, uint64_t *linkPosition)
{
    uint64_t entries = 0;
    if (!readEntryCount(handle, *offset, &entries)) {
        reportCountError(handle);
        return false;
    }
    const uint64_t link = *offset + rk::dirCountBytes(handle) + rk::dirEntryBytes(handle) * entries;
    const uint32_t width = rk::dirLinkBytes(handle);
    uint8_t bytes[8];
    bool got;
    if (useMapping(handle)) {
        got = link >= *offset && copyFromMapping(handle, link, bytes, width);
    } else {
        /* through the stream from where the count left it, as a 32-bit client expects */
        got = link >= *offset &&
            rk::seekRelative(handle, rk::dirEntryBytes(handle) * entries, SEEK_CUR) == link &&
            rk::readBytes(handle, bytes, int32_t(width)) == int32_t(width);
    }
    if (!got) {
        reportLinkError(handle);
        return false;
    }
    if (linkPosition != nullptr)
        *linkPosition = link;
    *offset = rk::decodeLink(handle, bytes);
    return true;
}

/* A set of directory offsets for the loop guard of a walk: open addressing
 * in a power-of-two table kept at most half full; 0 marks a free slot
 * (offset 0 ends every walk before it is looked up).  The first table is
 * local, so that counting a short chain cannot run out of memory. */
class OffsetSet {
  public:
    OffsetSet() { _TIFFmemset(local_, 0, int32_t(sizeof local_)); }
    ~OffsetSet()
    {
        if (slots_ != local_)
            _TIFFfree(slots_);
    }
    OffsetSet(const OffsetSet &) = delete;
    OffsetSet &operator=(const OffsetSet &) = delete;
    enum Result { Added, Present, NoMemory };

    Result insert(uint64_t offset)
    {
        if (2 * (used_ + 1) > capacity_ && !grow())
            return NoMemory;
        uint64_t *slot = find(slots_, capacity_, shift_, offset);
        if (*slot == offset)
            return Present;
        *slot = offset;
        used_++;
        return Added;
    }

  private:
    /* Multiplicative hashing: the top bits of the product pick the slot. */
    static uint64_t *find(uint64_t *slots, uint32_t capacity, unsigned shift, uint64_t offset)
    {
        uint32_t i = uint32_t((offset * 0x9E3779B97F4A7C15u) >> shift);
        while (slots[i] != 0 && slots[i] != offset)
            i = (i + 1) & (capacity - 1);
        return &slots[i];
    }

    bool grow()
    {
        const uint32_t capacity = 2 * capacity_;
        const unsigned shift = shift_ - 1;
        uint64_t *slots =
            static_cast<uint64_t *>(_TIFFmalloc(int32_t(capacity * sizeof(uint64_t))));
        if (slots == nullptr)
            return false;
        _TIFFmemset(slots, 0, int32_t(capacity * sizeof(uint64_t)));
        for (uint32_t i = 0; i < capacity_; i++) {
            if (slots_[i] != 0)
                *find(slots, capacity, shift, slots_[i]) = slots_[i];
        }
        if (slots_ != local_)
            _TIFFfree(slots_);
        slots_ = slots;
        capacity_ = capacity;
        shift_ = shift;
        return true;
    }

    static constexpr uint32_t kFirstCapacity = 64;
    static constexpr unsigned kFirstShift = 64 - 6;

    uint64_t local_[kFirstCapacity];
    uint64_t *slots_ = local_;
    uint32_t capacity_ = kFirstCapacity;
    uint32_t used_ = 0;
    unsigned shift_ = kFirstShift;
};

}  // namespace

extern "C" {

uint16_t TIFFNumberOfDirectories(TIFFHandle *handle)
{
    OffsetSet seen;
    uint64_t offset = handle->header.firstDirOffset;
    uint16_t count = 0;
    OffsetSet::Result visit = OffsetSet::Added;
    while (offset != 0 && count < UINT16_MAX && (visit = seen.insert(offset)) == OffsetSet::Added &&
           TIFFAdvanceDirectory(handle, &offset, nullptr))
        count++;
    if (visit == OffsetSet::NoMemory)
        RK_FAIL(handle, "TIFFNumberOfDirectories", "No space to count directories; %u counted",
                unsigned(count));
    return count;
}

int TIFFSetDirectory(TIFFHandle *handle, uint16_t index)
{
    uint64_t offset = handle->header.firstDirOffset;
    uint16_t left = index;
    while (left > 0 && offset != 0) {
        if (!TIFFAdvanceDirectory(handle, &offset, nullptr))
            return 0;
        left--;
    }
    /* A chain shorter than the index leaves the current directory alone. */
    if (offset == 0)
        return 0;
    handle->nextDirOffset = offset;
    handle->curDir = uint16_t(index - 1); /* reading adds one */
    handle->seenDirCount = 0;
    return TIFFReadDirectory(handle);
}

int TIFFSetSubDirectory(TIFFHandle *handle, uint32_t offset)
{
    return TIFFSetSubDirectory64(handle, offset);
}

int TIFFSetSubDirectory64(TIFFHandle *handle, uint64_t offset)
{
    handle->nextDirOffset = offset;
    handle->seenDirCount = 0;
    return TIFFReadDirectory(handle);
}

/* Only a BigTIFF directory lies beyond 32 bits; the 64-bit getter serves it. */
uint32_t TIFFCurrentDirOffset(TIFFHandle *handle)
{
    if (handle->dirOffset <= UINT32_MAX)
        return uint32_t(handle->dirOffset);
    return RK_FAIL(handle, "TIFFCurrentDirOffset",
                   "Directory offset %llu does not fit in 32 bits; use the 64-bit interface",
                   (unsigned long long)handle->dirOffset);
}

uint64_t TIFFCurrentDirOffset64(TIFFHandle *handle) { return handle->dirOffset; }

int TIFFLastDirectory(TIFFHandle *handle) { return handle->nextDirOffset == 0; }

int TIFFUnlinkDirectory(TIFFHandle *handle, uint16_t index)
{
    static const char module[] = "TIFFUnlinkDirectory";
    if (isReadOnly(handle))
        return rk::reportError(handle, module, "Can not unlink directory in read-only file");
    uint64_t offset = handle->header.firstDirOffset;
    uint64_t link = rk::headerLinkPosition(handle);
    for (uint32_t i = 1; i < index && offset != 0; i++) {
        if (!TIFFAdvanceDirectory(handle, &offset, &link))
            return 0;
    }
    if (index == 0 || offset == 0)
        return rk::reportError(handle, module, "Directory %d does not exist", int(index));
    uint64_t next = offset;
    if (!TIFFAdvanceDirectory(handle, &next, nullptr))
        return 0;
    uint8_t stored[8];
    rk::encodeLink(handle, stored, next);
    if (!rk::writeAt(handle, link, stored, int32_t(rk::dirLinkBytes(handle))))
        return rk::reportError(handle, module, "Error writing directory link");
    if (link == rk::headerLinkPosition(handle))
        handle->header.firstDirOffset = next; /* keep the in-memory header in step with the file */
    handle->cleanupCodec(handle);
    if ((handle->flags & HF_OWN_RAWBUF) && handle->rawData != nullptr) {
        _TIFFfree(handle->rawData);
        handle->rawData = handle->rawCursor = nullptr;
        handle->rawDataSize = handle->rawCount = 0;
    }
    handle->flags &= ~uint32_t(HF_NEED_POSTENCODE | HF_WRITING_STARTED | HF_BUFFERS_READY);
    TIFFFreeDirectory(handle);
    TIFFDefaultDirectory(handle);
    handle->dirOffset = handle->nextDirOffset = handle->curOffset = 0;
    handle->row = handle->curStrip = UINT32_MAX;
    return 1;
}

}  // extern "C"
