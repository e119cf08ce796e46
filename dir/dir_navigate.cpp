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

namespace {

constexpr char kAdvanceModule[] = "TIFFAdvanceDirectory";
constexpr uint32_t kHeaderLinkPosition = 4;

bool useMapping(const TIFFHandle *h) { return (h->flags & HF_MEMMAPPED) && h->mapBase != nullptr; }

void reportCountError(TIFFHandle *h)
{
    TIFFErrorExt(h->clientData, kAdvanceModule, "%s: Error fetching directory count", h->fileName);
}

void reportLinkError(TIFFHandle *h)
{
    TIFFErrorExt(h->clientData, kAdvanceModule, "%s: Error fetching directory link", h->fileName);
}

bool advanceInMapping(TIFFHandle *h, uint32_t *offset, uint32_t *linkPosition)
{
    const uint64_t start = *offset;
    if (start + 2 > h->mapSize) {
        reportCountError(h);
        return false;
    }
    uint16_t entries;
    memcpy(&entries, h->mapBase + start, 2);
    if (isSwapped(h))
        TIFFSwabShort(&entries);
    const uint64_t link = start + 2 + uint64_t(12) * entries;
    if (link + 4 > h->mapSize) {
        reportLinkError(h);
        return false;
    }
    if (linkPosition != nullptr)
        *linkPosition = uint32_t(link);
    memcpy(offset, h->mapBase + link, 4);
    if (isSwapped(h))
        TIFFSwabLong(offset);
    return true;
}

bool advanceInFile(TIFFHandle *h, uint32_t *offset, uint32_t *linkPosition)
{
    uint16_t entries;
    if (h->seekProc(h->clientData, *offset, SEEK_SET) != *offset ||
        h->readProc(h->clientData, &entries, 2) != 2) {
        reportCountError(h);
        return false;
    }
    if (isSwapped(h))
        TIFFSwabShort(&entries);
    const uint64_t expected = uint64_t(*offset) + 2 + uint64_t(12) * entries;
    const uint32_t link = h->seekProc(h->clientData, 12u * entries, SEEK_CUR);
    uint32_t next = 0;
    if (link != expected || h->readProc(h->clientData, &next, 4) != 4) {
        reportLinkError(h);
        return false;
    }
    if (isSwapped(h))
        TIFFSwabLong(&next);
    if (linkPosition != nullptr)
        *linkPosition = link;
    *offset = next;
    return true;
}

/* Replaces *offset by the offset of the following directory; the position
 * of the link that held it goes to *linkPosition when asked. */
bool TIFFAdvanceDirectory(TIFFHandle *h, uint32_t *offset, uint32_t *linkPosition)
{
    return useMapping(h) ? advanceInMapping(h, offset, linkPosition)
                         : advanceInFile(h, offset, linkPosition);
}

/* A set of directory offsets for the loop guard of a walk: open addressing
 * in a power-of-two table kept at most half full; 0 marks a free slot
 * (offset 0 ends every walk before it is looked up). */
class OffsetSet {
  public:
    ~OffsetSet() { _TIFFfree(slots_); }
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
        const uint32_t capacity = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
        const unsigned shift = capacity_ == 0 ? kFirstShift : shift_ - 1;
        uint32_t *slots =
            static_cast<uint32_t *>(_TIFFmalloc(int32_t(capacity * sizeof(uint32_t))));
        if (slots == nullptr)
            return false;
        _TIFFmemset(slots, 0, int32_t(capacity * sizeof(uint32_t)));
        for (uint32_t i = 0; i < capacity_; i++) {
            if (slots_[i] != 0)
                *find(slots, capacity, shift, slots_[i]) = slots_[i];
        }
        _TIFFfree(slots_);
        slots_ = slots;
        capacity_ = capacity;
        shift_ = shift;
        return true;
    }

    static constexpr uint32_t kFirstCapacity = 64;
    static constexpr unsigned kFirstShift = 32 - 6;

    uint32_t *slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    unsigned shift_ = 0;
};

}  // namespace

extern "C" {

uint16_t TIFFNumberOfDirectories(TIFFHandle *h)
{
    OffsetSet seen;
    uint32_t offset = h->header.firstDirOffset;
    uint16_t count = 0;
    while (offset != 0 && count < UINT16_MAX && seen.insert(offset) == OffsetSet::Added &&
           TIFFAdvanceDirectory(h, &offset, nullptr))
        count++;
    return count;
}

int TIFFSetDirectory(TIFFHandle *h, uint16_t index)
{
    uint32_t offset = h->header.firstDirOffset;
    uint16_t left = index;
    while (left > 0 && offset != 0) {
        if (!TIFFAdvanceDirectory(h, &offset, nullptr))
            return 0;
        left--;
    }
    /* A chain shorter than the index leaves the current directory alone. */
    if (offset == 0)
        return 0;
    h->nextDirOffset = offset;
    h->curDir = uint16_t(index - 1); /* reading adds one */
    h->seenDirCount = 0;
    return TIFFReadDirectory(h);
}

int TIFFSetSubDirectory(TIFFHandle *h, uint32_t offset)
{
    h->nextDirOffset = offset;
    h->seenDirCount = 0;
    return TIFFReadDirectory(h);
}

uint32_t TIFFCurrentDirOffset(TIFFHandle *h) { return h->dirOffset; }

int TIFFLastDirectory(TIFFHandle *h) { return h->nextDirOffset == 0; }

int TIFFUnlinkDirectory(TIFFHandle *h, uint16_t index)
{
    static const char module[] = "TIFFUnlinkDirectory";
    if (isReadOnly(h)) {
        TIFFErrorExt(h->clientData, module, "Can not unlink directory in read-only file");
        return 0;
    }
    uint32_t offset = h->header.firstDirOffset;
    uint32_t link = kHeaderLinkPosition;
    for (uint32_t i = 1; i < index && offset != 0; i++) {
        if (!TIFFAdvanceDirectory(h, &offset, &link))
            return 0;
    }
    if (index == 0 || offset == 0) {
        TIFFErrorExt(h->clientData, module, "Directory %d does not exist", int(index));
        return 0;
    }
    uint32_t next = offset;
    if (!TIFFAdvanceDirectory(h, &next, nullptr))
        return 0;
    uint32_t stored = next;
    if (isSwapped(h))
        TIFFSwabLong(&stored);
    if (h->seekProc(h->clientData, link, SEEK_SET) != link ||
        h->writeProc(h->clientData, &stored, 4) != 4) {
        TIFFErrorExt(h->clientData, module, "Error writing directory link");
        return 0;
    }
    if (link == kHeaderLinkPosition)
        h->header.firstDirOffset = next; /* keep the in-memory header in step with the file */
    h->cleanupCodec(h);
    if ((h->flags & HF_OWN_RAWBUF) && h->rawData != nullptr) {
        _TIFFfree(h->rawData);
        h->rawData = h->rawCursor = nullptr;
        h->rawDataSize = h->rawCount = 0;
    }
    h->flags &= ~uint32_t(HF_NEED_POSTENCODE | HF_WRITING_STARTED | HF_BUFFERS_READY);
    TIFFFreeDirectory(h);
    TIFFDefaultDirectory(h);
    h->dirOffset = h->nextDirOffset = h->curOffset = 0;
    h->row = h->curStrip = UINT32_MAX;
    return 1;
}

}  // extern "C"
