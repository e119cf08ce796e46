/*
 * dir_write.cpp - writing the current directory to the file: finishing the
 * image's codec work, placing the directory (at the end of the file, in
 * its old place when it still fits, or in a SubIFD slot), linking it into
 * the chain, and the variants: checkpoint, rewrite, custom directory.
 *
 * Placement rule: a directory is written over its old place only when this
 * handle wrote it there and the new directory with its data area fits the
 * old area; otherwise it moves to the end of the file and the link that
 * pointed to it is updated, so nothing after it is ever overwritten.
 * Chain walks stop after 65535 directories, so a looping chain ends.
 */
#include "dir/dir_write.h"

namespace {

constexpr uint32_t kMaxChainLength = 65535;
constexpr uint32_t kEntrySize = 12;

bool seekTo(TIFFHandle *h, uint32_t offset)
{
    return h->seekProc(h->clientData, offset, SEEK_SET) == offset;
}

bool writeAt(TIFFHandle *h, uint32_t offset, const void *bytes, uint32_t size)
{
    return seekTo(h, offset) &&
        h->writeProc(h->clientData, const_cast<void *>(bytes), int32_t(size)) == int32_t(size);
}

bool writeLinkAt(TIFFHandle *h, uint32_t position, uint32_t value)
{
    uint8_t bytes[4];
    putFile32(h, bytes, value);
    return writeAt(h, position, bytes, 4);
}

void fail(TIFFHandle *h, const char *module, const char *text)
{
    TIFFErrorExt(h->clientData, module, "%s", text);
}

/* The end of the file rounded up to even; 0 when it cannot be known. */
uint32_t evenFileEnd(TIFFHandle *h)
{
    const uint32_t end = h->seekProc(h->clientData, 0, SEEK_END);
    if (end >= UINT32_MAX - 1)
        return 0;
    return end + (end & 1);
}

enum class Walk { Found, AtEnd, Failed };

/* Walks the main chain for the link that holds `target`; *position is the
 * file offset of that link (4 for the header), or of the last link (which
 * holds 0) when none does. */
Walk findLink(TIFFHandle *h, uint32_t target, const char *module, uint32_t *position)
{
    uint32_t at = 4;
    uint32_t value = h->header.firstDirOffset;
    for (uint32_t steps = 0;; steps++) {
        *position = at;
        if (value == target)
            return Walk::Found;
        if (value == 0)
            return Walk::AtEnd;
        if (steps == kMaxChainLength) {
            TIFFErrorExt(h->clientData, module,
                         "%s: Directory chain loops or exceeds %lu directories", h->fileName,
                         (unsigned long)kMaxChainLength);
            return Walk::Failed;
        }
        uint16_t count = 0;
        if (!seekTo(h, value) || h->readProc(h->clientData, &count, 2) != 2) {
            fail(h, module, "Error fetching directory count");
            return Walk::Failed;
        }
        if (isSwapped(h))
            TIFFSwabShort(&count);
        const uint64_t link = uint64_t(value) + 2 + uint64_t(kEntrySize) * count;
        uint32_t next = 0;
        if (link > UINT32_MAX - 4 || !seekTo(h, uint32_t(link)) ||
            h->readProc(h->clientData, &next, 4) != 4) {
            fail(h, module, "Error fetching directory link");
            return Walk::Failed;
        }
        if (isSwapped(h))
            TIFFSwabLong(&next);
        at = uint32_t(link);
        value = next;
    }
}

/* Gives a directory that has no place yet its place at the end of the file
 * and links it: into a pending SubIFD slot, the header, or the chain's end. */
bool linkDirectory(TIFFHandle *h)
{
    static const char module[] = "TIFFLinkDirectory";
    const uint32_t offset = evenFileEnd(h);
    if (offset == 0) {
        fail(h, module, "Error fetching directory link");
        return false;
    }
    if ((h->flags & HF_IN_SUBIFD) != 0) {
        if (!writeLinkAt(h, h->subIfdLinkOffset, offset)) {
            TIFFErrorExt(h->clientData, module, "%s: Error writing SubIFD directory link",
                         h->fileName);
            return false;
        }
        if (--h->subIfdsLeft == 0)
            h->flags &= ~HF_IN_SUBIFD;
        else
            h->subIfdLinkOffset += 4;
    } else if (h->header.firstDirOffset == 0) {
        if (!writeLinkAt(h, 4, offset)) {
            fail(h, h->fileName, "Error writing TIFF header");
            return false;
        }
        h->header.firstDirOffset = offset;
    } else {
        uint32_t position = 0;
        if (findLink(h, 0, module, &position) == Walk::Failed)
            return false;
        if (!writeLinkAt(h, position, offset)) {
            fail(h, module, "Error writing directory link");
            return false;
        }
    }
    h->dirOffset = offset;
    return true;
}

/* Moves a directory that no longer fits its old place to the end of the
 * file and points the link that referred to the old place at the new one. */
bool relocateDirectory(TIFFHandle *h)
{
    static const char module[] = "TIFFLinkDirectory";
    const uint32_t old = h->dirOffset;
    const uint32_t offset = evenFileEnd(h);
    if (offset == 0) {
        fail(h, module, "Error fetching directory link");
        return false;
    }
    uint32_t position = 0;
    const Walk walk = findLink(h, old, module, &position);
    if (walk == Walk::Failed)
        return false;
    if (walk == Walk::Found) {
        if (!writeLinkAt(h, position, offset)) {
            fail(h, module,
                 position == 4 ? "Error writing TIFF header" : "Error writing directory link");
            return false;
        }
        if (position == 4)
            h->header.firstDirOffset = offset;
    } else {
        TIFFWarningExt(
            h->clientData, h->fileName,
            "%s: Directory moved from offset %lu to %lu; no link in the main chain referred to it",
            h->fileName, (unsigned long)old, (unsigned long)offset);
    }
    h->dirOffset = offset;
    return true;
}

/* Size of the directory itself (count, entries, link). */
uint32_t dirBytes(const DirImage *im) { return 2 + kEntrySize * im->used + 4; }

/* Writes the data area and the directory of a placed image at dirOffset. */
bool writeDirImage(TIFFHandle *h, DirImage *im)
{
    const uint64_t dataStart = uint64_t(h->dirOffset) + dirBytes(im);
    if (dataStart + im->dataSize > UINT32_MAX) {
        fail(h, h->fileName, "Error writing directory contents");
        return false;
    }
    for (uint32_t i = 0; i < im->used; i++) {
        WriteDirEntry &e = im->entries[i];
        if (!e.outOfLine)
            continue;
        const uint32_t at = uint32_t(dataStart) + e.dataStart;
        putFile32(h, e.value, at);
        if (!writeAt(h, at, im->data + e.dataStart, e.dataSize)) {
            TIFFErrorExt(h->clientData, h->fileName, "Error writing data for field \"%s\"", e.name);
            return false;
        }
    }
    const uint32_t size = dirBytes(im);
    uint8_t *bytes = static_cast<uint8_t *>(_TIFFmalloc(int32_t(size)));
    if (bytes == nullptr) {
        fail(h, h->fileName, "Cannot write directory, out of space");
        return false;
    }
    putFile16(h, bytes, uint16_t(im->used));
    for (uint32_t i = 0; i < im->used; i++) {
        uint8_t *at = bytes + 2 + kEntrySize * i;
        putFile16(h, at, im->entries[i].tag);
        putFile16(h, at + 2, im->entries[i].type);
        putFile32(h, at + 4, im->entries[i].count);
        memcpy(at + 8, im->entries[i].value, 4);
    }
    putFile32(h, bytes + size - 4, h->nextDirOffset);
    const char *problem = nullptr;
    if (!writeAt(h, h->dirOffset, bytes, 2))
        problem = "Error writing directory count";
    else if (h->writeProc(h->clientData, bytes + 2, int32_t(size - 6)) != int32_t(size - 6))
        problem = "Error writing directory contents";
    else if (h->writeProc(h->clientData, bytes + size - 4, 4) != 4)
        problem = "Error writing directory link";
    _TIFFfree(bytes);
    if (problem != nullptr) {
        fail(h, h->fileName, problem);
        return false;
    }
    h->dataOffset = uint32_t(dataStart) + im->dataSize;
    h->writtenDirOffset = h->dirOffset;
    h->writtenDirEnd = h->dataOffset;
    return true;
}

/* After a directory with SubIFD slots is written, the next directories
 * fill those slots. */
void setupSubIfds(TIFFHandle *h, const DirImage *im)
{
    if (im->subIfdEntry < 0)
        return;
    const WriteDirEntry &e = im->entries[im->subIfdEntry];
    if (e.count == 0)
        return;
    h->flags |= HF_IN_SUBIFD;
    h->subIfdsLeft = uint16_t(e.count);
    h->subIfdLinkOffset = e.count == 1
        ? h->dirOffset + 2 + kEntrySize * uint32_t(im->subIfdEntry) + 8
        : h->dirOffset + dirBytes(im) + e.dataStart;
}

/* Ends the image of a finished directory: pending encoder output goes to
 * the file and the output buffer is released. */
bool finishImage(TIFFHandle *h)
{
    if ((h->flags & HF_NEED_POSTENCODE) != 0) {
        h->flags &= ~HF_NEED_POSTENCODE;
        if (!h->postEncode(h)) {
            fail(h, h->fileName, "Error post-encoding before directory write");
            return false;
        }
    }
    h->closeCodec(h);
    if (h->rawCount > 0 && (h->flags & HF_WRITING_STARTED) != 0 && !TIFFFlushData1(h)) {
        fail(h, h->fileName, "Error flushing data before directory write");
        return false;
    }
    if ((h->flags & HF_OWN_RAWBUF) != 0 && h->rawData != nullptr) {
        _TIFFfree(h->rawData);
        h->rawData = nullptr;
        h->rawCursor = nullptr;
        h->rawCount = 0;
        h->rawDataSize = 0;
    }
    h->flags &= ~(HF_WRITING_STARTED | HF_BUFFERS_READY);
    return true;
}

/* Builds the entries of the current directory into `im`. */
bool buildImage(TIFFHandle *h, DirImage *im)
{
    if (!openDirImage(h, im, countDirEntries(h)))
        return false;
    if (buildDirEntries(im))
        return true;
    closeDirImage(im);
    return false;
}

/* Chooses the place of a built directory: new, the old one, or moved. */
bool placeDirectory(TIFFHandle *h, const DirImage *im)
{
    if (h->dirOffset == 0)
        return linkDirectory(h);
    const uint64_t end = uint64_t(h->dirOffset) + dirBytes(im) + im->dataSize;
    if (h->dirOffset == h->writtenDirOffset && end <= h->writtenDirEnd)
        return true;
    return relocateDirectory(h);
}

int writeDirectory(TIFFHandle *h, bool done)
{
    if (isReadOnly(h))
        return 1;
    if (done && !finishImage(h))
        return 0;
    DirImage im;
    if (!buildImage(h, &im))
        return 0;
    bool ok = placeDirectory(h, &im);
    if (ok) {
        h->curDir++;
        ok = writeDirImage(h, &im);
    }
    if (ok)
        setupSubIfds(h, &im);
    closeDirImage(&im);
    if (!ok)
        return 0;
    if (done) {
        TIFFFreeDirectory(h);
        h->flags &= ~HF_DIR_DIRTY;
        h->cleanupCodec(h);
        TIFFCreateDirectory(h);
    }
    return 1;
}

}  // namespace

extern "C" {

int TIFFWriteDirectory(TIFFHandle *h) { return writeDirectory(h, true); }

int TIFFCheckpointDirectory(TIFFHandle *h)
{
    if (h->dir.stripOffsets == nullptr)
        (void)TIFFSetupStrips(h);
    const int result = writeDirectory(h, false);
    TIFFSetWriteOffset(h, h->seekProc(h->clientData, 0, SEEK_END));
    return result;
}

int TIFFRewriteDirectory(TIFFHandle *h)
{
    static const char module[] = "TIFFRewriteDirectory";
    if (h->dirOffset == 0 || isReadOnly(h))
        return TIFFWriteDirectory(h);
    if (h->header.firstDirOffset == h->dirOffset) {
        h->header.firstDirOffset = 0;
        h->dirOffset = 0;
        if (!writeLinkAt(h, 4, 0)) {
            fail(h, h->fileName, "Error updating TIFF header");
            return 0;
        }
    } else {
        uint32_t position = 0;
        if (findLink(h, h->dirOffset, module, &position) == Walk::Failed)
            return 0;
        h->dirOffset = 0;
        if (!writeLinkAt(h, position, 0)) {
            fail(h, module, "Error writing directory link");
            return 0;
        }
    }
    return TIFFWriteDirectory(h);
}

int TIFFWriteCustomDirectory(TIFFHandle *h, uint32_t *link)
{
    if (isReadOnly(h))
        return 1;
    // A private directory (EXIF, GPS) holds the values of its own table
    // only: the fixed fields every directory starts with, such as the
    // default Compression, do not belong in it.
    uint32_t fixed[FIELDBIT_WORDS];
    memcpy(fixed, h->dir.fieldsSet, sizeof fixed);
    const bool custom = fieldIsSet(h, FIELDBIT_CUSTOM);
    memset(h->dir.fieldsSet, 0, sizeof fixed);
    if (custom)
        setFieldBit(h, FIELDBIT_CUSTOM);
    DirImage im;
    const bool built = buildImage(h, &im);
    memcpy(h->dir.fieldsSet, fixed, sizeof fixed);
    if (!built)
        return 0;
    const uint32_t offset = evenFileEnd(h);
    bool ok = offset != 0;
    if (ok) {
        h->dirOffset = offset;
        ok = writeDirImage(h, &im);
    } else {
        fail(h, h->fileName, "Error writing directory count");
    }
    closeDirImage(&im);
    if (ok && link != nullptr) {
        uint32_t value = h->nextDirOffset;
        if (isSwapped(h))
            TIFFSwabLong(&value);
        *link = value;
    }
    return ok ? 1 : 0;
}

}  // extern "C"
