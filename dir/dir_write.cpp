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
#include "core/file_io.h"
#include "core/report.h"

namespace {

constexpr uint32_t kMaxChainLength = 65535;

using rk::seekTo;
using rk::writeAt;

bool writeLinkAt(TIFFHandle *handle, uint64_t position, uint64_t value)
{
    uint8_t bytes[8];
    rk::encodeLink(handle, bytes, value);
    return writeAt(handle, position, bytes, int32_t(rk::dirLinkBytes(handle)));
}

/* The end of the file rounded up to even; 0 when it cannot be known. */
uint64_t evenFileEnd(TIFFHandle *handle)
{
    const uint64_t end = rk::seekRelative(handle, 0, SEEK_END);
    if (end >= rk::maxFileOffset(handle) - 1)
        return 0;
    return end + (end & 1);
}

enum class Walk { Found, AtEnd, Failed };

/* The entry count of the directory at offset (2 bytes, 8 in BigTIFF). */
bool readDirCount(TIFFHandle *handle, uint64_t offset, uint64_t *count)
{
    uint8_t bytes[8];
    const int32_t width = int32_t(rk::dirCountBytes(handle));
    if (!rk::readAt(handle, offset, bytes, width))
        return false;
    uint16_t narrow;
    uint64_t wide;
    memcpy(&narrow, bytes, 2);
    memcpy(&wide, bytes, 8);
    if (isSwapped(handle)) {
        TIFFSwabShort(&narrow);
        wide = rk::byteSwap(wide);
    }
    *count = handle->bigTiff ? wide : narrow;
    return *count <= UINT16_MAX;
}

/* Walks the main chain for the link that holds `target`; *position is the
 * file offset of that link (4 for the header), or of the last link (which
 * holds 0) when none does. */
Walk findLink(TIFFHandle *handle, uint64_t target, const char *module, uint64_t *position)
{
    uint64_t at = rk::headerLinkPosition(handle);
    uint64_t value = handle->header.firstDirOffset;
    for (uint32_t steps = 0;; steps++) {
        *position = at;
        if (value == target)
            return Walk::Found;
        if (value == 0)
            return Walk::AtEnd;
        if (steps == kMaxChainLength) {
            RK_FAIL(handle, module, "Directory chain loops or exceeds %lu directories",
                    (unsigned long)kMaxChainLength);
            return Walk::Failed;
        }
        uint64_t count = 0;
        if (!readDirCount(handle, value, &count)) {
            rk::reportError(handle, module, "Error fetching directory count");
            return Walk::Failed;
        }
        const uint64_t link =
            value + rk::dirCountBytes(handle) + uint64_t(rk::dirEntryBytes(handle)) * count;
        uint8_t next[8];
        const int32_t linkBytes = int32_t(rk::dirLinkBytes(handle));
        if (value > rk::maxFileOffset(handle) ||
            link > rk::maxFileOffset(handle) - uint64_t(linkBytes) ||
            !rk::readAt(handle, link, next, linkBytes)) {
            rk::reportError(handle, module, "Error fetching directory link");
            return Walk::Failed;
        }
        at = link;
        value = rk::decodeLink(handle, next);
    }
}

/* Links a directory just written at the end of the file: into a pending
 * SubIFD slot, the header, or the chain's end. */
bool linkNewDirectory(TIFFHandle *handle)
{
    static const char module[] = "TIFFLinkDirectory";
    const uint64_t offset = handle->dirOffset;
    if ((handle->flags & HF_IN_SUBIFD) != 0) {
        if (!writeLinkAt(handle, handle->subIfdLinkOffset, offset))
            return RK_FAIL(handle, module, "Error writing SubIFD directory link");
        if (--handle->subIfdsLeft == 0)
            handle->flags &= ~HF_IN_SUBIFD;
        else
            handle->subIfdLinkOffset += rk::dirLinkBytes(handle);
    } else if (handle->header.firstDirOffset == 0) {
        if (!writeLinkAt(handle, rk::headerLinkPosition(handle), offset))
            return rk::reportError(handle, handle->fileName, "Error writing TIFF header");
        handle->header.firstDirOffset = offset;
    } else {
        uint64_t position = 0;
        if (findLink(handle, 0, module, &position) == Walk::Failed)
            return false;
        if (!writeLinkAt(handle, position, offset))
            return rk::reportError(handle, module, "Error writing directory link");
    }
    return true;
}

/* Points the link that referred to a directory's old place at the copy
 * just written at the end of the file. */
bool linkMovedDirectory(TIFFHandle *handle, uint64_t old)
{
    static const char module[] = "TIFFLinkDirectory";
    const uint64_t offset = handle->dirOffset;
    const uint64_t header = rk::headerLinkPosition(handle);
    uint64_t position = 0;
    const Walk walk = findLink(handle, old, module, &position);
    if (walk == Walk::Failed)
        return false;
    if (walk == Walk::AtEnd) {
        RK_WARN(handle, handle->fileName,
                "Directory moved from offset %llu to %llu; no link in the main chain referred to "
                "it",
                (unsigned long long)old, (unsigned long long)offset);
        return true;
    }
    if (!writeLinkAt(handle, position, offset))
        return rk::reportError(handle, module, "%s",
                               position == header ? "Error writing TIFF header"
                                                  : "Error writing directory link");
    if (position == header)
        handle->header.firstDirOffset = offset;
    return true;
}

/* Size of the directory itself (count, entries, link). */
uint32_t dirBytes(const DirImage *im)
{
    const TIFFHandle *handle = im->handle;
    return rk::dirCountBytes(handle) + rk::dirEntryBytes(handle) * im->used +
        rk::dirLinkBytes(handle);
}

/* One entry in the file's layout: tag, type, count (4 bytes, 8 in
 * BigTIFF) and the value/offset field. */
void encodeEntry(const TIFFHandle *handle, const WriteDirEntry &e, uint8_t *at)
{
    putFile16(handle, at, e.tag);
    putFile16(handle, at + 2, e.type);
    if (handle->bigTiff) {
        uint64_t count = e.count;
        if (isSwapped(handle))
            count = rk::byteSwap(count);
        memcpy(at + 4, &count, 8);
        memcpy(at + 12, e.value, 8);
    } else {
        putFile32(handle, at + 4, e.count);
        memcpy(at + 8, e.value, 4);
    }
}

/* Writes the data area and the directory of a placed image at dirOffset. */
bool writeDirImage(TIFFHandle *handle, DirImage *im)
{
    const uint64_t dataStart = handle->dirOffset + dirBytes(im);
    if (dataStart + im->dataSize > rk::maxFileOffset(handle))
        return RK_FAIL(handle, "TIFFWriteDirectory",
                       "Writing the directory would exceed the maximum size of a classic TIFF "
                       "file");
    for (uint32_t i = 0; i < im->used; i++) {
        WriteDirEntry &e = im->entries[i];
        if (!e.outOfLine)
            continue;
        const uint64_t at = dataStart + e.dataStart;
        rk::encodeLink(handle, e.value, at);
        if (!writeAt(handle, at, im->data + e.dataStart, int32_t(e.dataSize)))
            return rk::reportError(handle, handle->fileName, "Error writing data for field \"%s\"",
                                   e.name);
    }
    const uint32_t size = dirBytes(im);
    uint8_t *bytes = static_cast<uint8_t *>(_TIFFmalloc(int32_t(size)));
    if (bytes == nullptr)
        return rk::reportError(handle, handle->fileName, "Cannot write directory, out of space");
    const uint32_t countBytes = rk::dirCountBytes(handle);
    const uint32_t linkBytes = rk::dirLinkBytes(handle);
    /* the count in the same layout as a link of its width */
    if (handle->bigTiff)
        rk::encodeLink(handle, bytes, im->used);
    else
        putFile16(handle, bytes, uint16_t(im->used));
    for (uint32_t i = 0; i < im->used; i++)
        encodeEntry(handle, im->entries[i], bytes + countBytes + rk::dirEntryBytes(handle) * i);
    rk::encodeLink(handle, bytes + size - linkBytes, handle->nextDirOffset);
    const int32_t contents = int32_t(size - countBytes - linkBytes);
    const char *problem = nullptr;
    if (!writeAt(handle, handle->dirOffset, bytes, int32_t(countBytes)))
        problem = "Error writing directory count";
    else if (rk::writeBytes(handle, bytes + countBytes, contents) != contents)
        problem = "Error writing directory contents";
    else if (rk::writeBytes(handle, bytes + size - linkBytes, int32_t(linkBytes)) !=
             int32_t(linkBytes))
        problem = "Error writing directory link";
    _TIFFfree(bytes);
    if (problem != nullptr)
        return rk::reportError(handle, handle->fileName, "%s", problem);
    handle->dataOffset = dataStart + im->dataSize;
    handle->writtenDirOffset = handle->dirOffset;
    handle->writtenDirEnd = handle->dataOffset;
    return true;
}

/* After a directory with SubIFD slots is written, the next directories
 * fill those slots. */
void setupSubIfds(TIFFHandle *handle, const DirImage *im)
{
    if (im->subIfdEntry < 0)
        return;
    const WriteDirEntry &e = im->entries[im->subIfdEntry];
    if (e.count == 0)
        return;
    handle->flags |= HF_IN_SUBIFD;
    handle->subIfdsLeft = uint16_t(e.count);
    /* one link sits in the entry's own field, more in the data area */
    const uint32_t fieldStart = handle->bigTiff ? 12 : 8;
    handle->subIfdLinkOffset = e.count == 1 ? handle->dirOffset + rk::dirCountBytes(handle) +
            uint64_t(rk::dirEntryBytes(handle)) * uint32_t(im->subIfdEntry) + fieldStart
                                            : handle->dirOffset + dirBytes(im) + e.dataStart;
}

/* Ends the image of a finished directory: pending encoder output goes to
 * the file and the output buffer is released. */
bool finishImage(TIFFHandle *handle)
{
    if ((handle->flags & HF_NEED_POSTENCODE) != 0) {
        handle->flags &= ~HF_NEED_POSTENCODE;
        if (!handle->postEncode(handle))
            return rk::reportError(handle, handle->fileName,
                                   "Error post-encoding before directory write");
    }
    handle->closeCodec(handle);
    if (handle->rawCount > 0 && (handle->flags & HF_WRITING_STARTED) != 0 &&
        !TIFFFlushData1(handle))
        return rk::reportError(handle, handle->fileName,
                               "Error flushing data before directory write");
    if ((handle->flags & HF_OWN_RAWBUF) != 0 && handle->rawData != nullptr) {
        _TIFFfree(handle->rawData);
        handle->rawData = nullptr;
        handle->rawCursor = nullptr;
        handle->rawCount = 0;
        handle->rawDataSize = 0;
    }
    handle->flags &= ~(HF_WRITING_STARTED | HF_BUFFERS_READY);
    return true;
}

/* Builds the entries of the current directory into `im`. */
bool buildImage(TIFFHandle *handle, DirImage *im)
{
    if (!openDirImage(handle, im, countDirEntries(handle)))
        return false;
    if (buildDirEntries(im))
        return true;
    closeDirImage(im);
    return false;
}

enum class Place { Kept, New, Moved };

/* Chooses the place of a built directory: its old one when this handle
 * wrote it there and it still fits, else the end of the file. */
bool placeDirectory(TIFFHandle *handle, const DirImage *im, Place *place)
{
    const uint64_t end = handle->dirOffset + dirBytes(im) + im->dataSize;
    if (handle->dirOffset != 0 && handle->dirOffset == handle->writtenDirOffset &&
        end <= handle->writtenDirEnd) {
        *place = Place::Kept;
        return true;
    }
    *place = handle->dirOffset == 0 ? Place::New : Place::Moved;
    const uint64_t offset = evenFileEnd(handle);
    if (offset == 0)
        return rk::reportError(handle, "TIFFLinkDirectory", "Error fetching directory link");
    handle->dirOffset = offset;
    return true;
}

/* The directory and its data are written before any link points at them,
 * so a failure leaves the chain as it was: pages written earlier stay. */
int writeDirectory(TIFFHandle *handle, bool done)
{
    if (isReadOnly(handle))
        return 1;
    if (done && !finishImage(handle))
        return 0;
    DirImage im;
    if (!buildImage(handle, &im))
        return 0;
    const uint64_t old = handle->dirOffset;
    Place place = Place::Kept;
    bool ok = placeDirectory(handle, &im, &place) && writeDirImage(handle, &im);
    if (ok && place == Place::New)
        ok = linkNewDirectory(handle);
    else if (ok && place == Place::Moved)
        ok = linkMovedDirectory(handle, old);
    if (ok)
        setupSubIfds(handle, &im);
    closeDirImage(&im);
    if (!ok) {
        handle->dirOffset = old;
        return 0;
    }
    handle->curDir++;
    if (done) {
        TIFFFreeDirectory(handle);
        handle->flags &= ~HF_DIR_DIRTY;
        handle->cleanupCodec(handle);
        TIFFCreateDirectory(handle);
    }
    return 1;
}

/* An unlinked directory of the current values at the end of the file; the
 * directory stays current and dirOffset tells where it went. */
bool writeCustomDirectory(TIFFHandle *handle)
{
    if (isReadOnly(handle))
        return true;
    // A private directory (EXIF, GPS) holds the values of its own table
    // only: the fixed fields every directory starts with, such as the
    // default Compression, do not belong in it.
    uint32_t fixed[FIELDBIT_WORDS];
    memcpy(fixed, handle->dir.fieldsSet, sizeof fixed);
    const bool custom = fieldIsSet(handle, FIELDBIT_CUSTOM);
    memset(handle->dir.fieldsSet, 0, sizeof fixed);
    if (custom)
        setFieldBit(handle, FIELDBIT_CUSTOM);
    DirImage im;
    const bool built = buildImage(handle, &im);
    memcpy(handle->dir.fieldsSet, fixed, sizeof fixed);
    if (!built)
        return false;
    const uint64_t offset = evenFileEnd(handle);
    bool ok = offset != 0;
    if (ok) {
        handle->dirOffset = offset;
        ok = writeDirImage(handle, &im);
    } else {
        rk::reportError(handle, handle->fileName, "Error writing directory count");
    }
    closeDirImage(&im);
    return ok;
}

}  // namespace

extern "C" {

int TIFFWriteDirectory(TIFFHandle *handle) { return writeDirectory(handle, true); }

int TIFFCheckpointDirectory(TIFFHandle *handle)
{
    if (handle->dir.stripOffsets == nullptr)
        (void)TIFFSetupStrips(handle);
    const int result = writeDirectory(handle, false);
    rk::setWriteOffset(handle, rk::seekRelative(handle, 0, SEEK_END));
    return result;
}

/* Always a move to the end of the file: the link to the old place is
 * changed only once the new copy is complete. */
int TIFFRewriteDirectory(TIFFHandle *handle)
{
    if (handle->dirOffset != 0 && !isReadOnly(handle))
        handle->writtenDirOffset = 0;
    return TIFFWriteDirectory(handle);
}

int TIFFWriteCustomDirectory(TIFFHandle *handle, uint32_t *link)
{
    if (!writeCustomDirectory(handle))
        return 0;
    if (link != nullptr && !isReadOnly(handle)) {
        /* the directory's link, in the file's byte order: kept on purpose */
        uint32_t value = uint32_t(handle->nextDirOffset);
        if (isSwapped(handle))
            TIFFSwabLong(&value);
        *link = value;
    }
    return 1;
}

int TIFFWriteCustomDirectory64(TIFFHandle *handle, uint64_t *offset)
{
    if (!writeCustomDirectory(handle))
        return 0;
    if (offset != nullptr && !isReadOnly(handle))
        *offset = handle->dirOffset;
    return 1;
}

}  // extern "C"
