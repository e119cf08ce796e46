/*
 * dir_navigate.cpp - moving along the directory chain: counting the
 * directories, making directory n or the directory at an offset current,
 * the current offset and last-directory tests, and unlinking a directory
 * from the chain of a writable file.
 *
 * Walks follow only the 4-byte links (TIFFAdvanceDirectory) and end at an
 * offset already visited, so a chain that loops back can never hang them.
 */
#include "dir/dir_fetch.h"
#include "core/report.h"

namespace {

constexpr char kAdvanceModule[] = "TIFFAdvanceDirectory";
constexpr uint32_t kHeaderLinkPosition = 4;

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

bool advanceInMapping(TIFFHandle *handle, uint32_t *offset, uint32_t *linkPosition)
{
    const uint64_t start = *offset;
    if (start + 2 > handle->mapSize) {
        reportCountError(handle);
        return false;
    }
    uint16_t entries;
    memcpy(&entries, handle->mapBase + start, 2);
    if (isSwapped(handle))
        TIFFSwabShort(&entries);
    const uint64_t link = start + 2 + uint64_t(12) * entries;
    if (link + 4 > handle->mapSize) {
        reportLinkError(handle);
        return false;
    }
    if (linkPosition != nullptr)
        *linkPosition = uint32_t(link);
    memcpy(offset, handle->mapBase + link, 4);
    if (isSwapped(handle))
        TIFFSwabLong(offset);
    return true;
}

bool advanceInFile(TIFFHandle *handle, uint32_t *offset, uint32_t *linkPosition)
{
    uint16_t entries;
    if (handle->seekProc(handle->clientData, *offset, SEEK_SET) != *offset ||
        handle->readProc(handle->clientData, &entries, 2) != 2) {
        reportCountError(handle);
        return false;
    }
    if (isSwapped(handle))
        TIFFSwabShort(&entries);
    const uint64_t expected = uint64_t(*offset) + 2 + uint64_t(12) * entries;
    const uint32_t link = handle->seekProc(handle->clientData, 12u * entries, SEEK_CUR);
    uint32_t next = 0;
    if (link != expected || handle->readProc(handle->clientData, &next, 4) != 4) {
        reportLinkError(handle);
        return false;
    }
    if (isSwapped(handle))
        TIFFSwabLong(&next);
    if (linkPosition != nullptr)
        *linkPosition = link;
    *offset = next;
    return true;
}

/* Replaces *offset by the offset of the following directory; the position
 * of the link that held it goes to *linkPosition when asked. */
bool TIFFAdvanceDirectory(TIFFHandle *handle, uint32_t *offset, uint32_t *linkPosition)
{
    return useMapping(handle) ? advanceInMapping(handle, offset, linkPosition)
                              : advanceInFile(handle, offset, linkPosition);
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

    Result insert(uint32_t offset)
    {
        if (2 * (used_ + 1) > capacity_ && !grow())
            return NoMemory;
        uint32_t *slot = find(slots_, capacity_, shift_, offset);
        if (*slot == offset)
            return Present;
        *slot = offset;
        used_++;
        return Added;
    }

  private:
    /* Multiplicative hashing: the top bits of the product pick the slot. */
    static uint32_t *find(uint32_t *slots, uint32_t capacity, unsigned shift, uint32_t offset)
    {
        uint32_t i = (offset * 0x9E3779B1u) >> shift;
        while (slots[i] != 0 && slots[i] != offset)
            i = (i + 1) & (capacity - 1);
        return &slots[i];
    }

    bool grow()
    {
        const uint32_t capacity = 2 * capacity_;
        const unsigned shift = shift_ - 1;
        uint32_t *slots =
            static_cast<uint32_t *>(_TIFFmalloc(int32_t(capacity * sizeof(uint32_t))));
        if (slots == nullptr)
            return false;
        _TIFFmemset(slots, 0, int32_t(capacity * sizeof(uint32_t)));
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
    static constexpr unsigned kFirstShift = 32 - 6;

    uint32_t local_[kFirstCapacity];
    uint32_t *slots_ = local_;
    uint32_t capacity_ = kFirstCapacity;
    uint32_t used_ = 0;
    unsigned shift_ = kFirstShift;
};

}  // namespace

extern "C" {

uint16_t TIFFNumberOfDirectories(TIFFHandle *handle)
{
    OffsetSet seen;
    uint32_t offset = handle->header.firstDirOffset;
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
    uint32_t offset = handle->header.firstDirOffset;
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
    handle->nextDirOffset = offset;
    handle->seenDirCount = 0;
    return TIFFReadDirectory(handle);
}

uint32_t TIFFCurrentDirOffset(TIFFHandle *handle) { return handle->dirOffset; }

int TIFFLastDirectory(TIFFHandle *handle) { return handle->nextDirOffset == 0; }

int TIFFUnlinkDirectory(TIFFHandle *handle, uint16_t index)
{
    static const char module[] = "TIFFUnlinkDirectory";
    if (isReadOnly(handle))
        return rk::reportError(handle, module, "Can not unlink directory in read-only file");
    uint32_t offset = handle->header.firstDirOffset;
    uint32_t link = kHeaderLinkPosition;
    for (uint32_t i = 1; i < index && offset != 0; i++) {
        if (!TIFFAdvanceDirectory(handle, &offset, &link))
            return 0;
    }
    if (index == 0 || offset == 0)
        return rk::reportError(handle, module, "Directory %d does not exist", int(index));
    uint32_t next = offset;
    if (!TIFFAdvanceDirectory(handle, &next, nullptr))
        return 0;
    uint32_t stored = next;
    if (isSwapped(handle))
        TIFFSwabLong(&stored);
    if (handle->seekProc(handle->clientData, link, SEEK_SET) != link ||
        handle->writeProc(handle->clientData, &stored, 4) != 4)
        return rk::reportError(handle, module, "Error writing directory link");
    if (link == kHeaderLinkPosition)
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
