/*
 * dir_read.cpp - TIFFReadDirectory: makes the next directory of the chain
 * the current one.  The entries are screened (order, duplicates), then read
 * in passes: SamplesPerPixel first (counts depend on it), then the tags the
 * geometry needs and Compression (which selects the codec and its tags),
 * unknown tags as anonymous records, the strip set-up, and every other tag
 * last, BitsPerSample before the tables it sizes.  Repairs for missing or
 * bogus fields follow.
 *
 * A read that fails after the old directory was released leaves a default
 * directory, never a half-filled one.  The loop guard (seenDirOffsets)
 * holds every offset read since the chain was last entered.
 */
#include "dir/dir_fetch.h"

namespace {

constexpr char kModule[] = "TIFFReadDirectory";
constexpr uint16_t kMaxDirectories = UINT16_MAX;
constexpr uint16_t kOldJpeg = COMPRESSION_OLD_JPEG;
constexpr uint32_t kTagWords = 65536 / 32;

enum class Visit { New, Seen, Refused };

/* The loop guard: a directory already read in this walk ends it quietly. */
Visit rememberDirectory(TIFFHandle *h, uint32_t offset)
{
    for (uint32_t i = 0; i < h->seenDirCount; i++) {
        if (h->seenDirOffsets[i] == offset)
            return Visit::Seen;
    }
    if (h->seenDirCount == kMaxDirectories) {
        TIFFErrorExt(h->clientData, kModule, "%s: Cannot handle more than %u directories",
                     h->fileName, unsigned(kMaxDirectories));
        return Visit::Refused;
    }
    const uint32_t count = uint32_t(h->seenDirCount) + 1;
    if (int64_t(count) > h->seenDirCapacity) {
        void *grown =
            _TIFFCheckRealloc(h, h->seenDirOffsets, 2 * count, sizeof(uint32_t), "for IFD list");
        if (grown == nullptr)
            return Visit::Refused;
        h->seenDirOffsets = static_cast<uint32_t *>(grown);
        h->seenDirCapacity = int32_t(2 * count);
    }
    h->seenDirOffsets[count - 1] = offset;
    h->seenDirCount = uint16_t(count);
    return Visit::New;
}

void resetDirectory(TIFFHandle *h)
{
    h->cleanupCodec(h);
    TIFFFreeDirectory(h);
    TIFFDefaultDirectory(h);
}

/* Warns once when the tags are not ascending and drops every entry that
 * repeats an earlier tag, so that one entry per tag is read. */
void screenEntries(TIFFHandle *h, DirEntry *entries, uint16_t n)
{
    uint32_t seen[kTagWords] = {};
    bool warned = false;
    uint16_t last = 0;
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        if (e.tag < last && !warned) {
            TIFFWarningExt(h->clientData, kModule,
                           "%s: invalid TIFF directory; tags are not sorted in ascending order",
                           h->fileName);
            warned = true;
        }
        last = e.tag;
        uint32_t &word = seen[e.tag / 32];
        const uint32_t bit = 1u << (e.tag % 32);
        if (word & bit) {
            TIFFWarningExt(h->clientData, kModule,
                           "%s: duplicate field with tag %d (0x%x); tag ignored", h->fileName,
                           int(e.tag), unsigned(e.tag));
            e.tag = 0;
        }
        word |= bit;
    }
}

/* Ignored tags are consumed; the others get the type and count checks. */
const FieldInfo *screenKnownEntry(TIFFHandle *h, TagCursor *cursor, DirEntry *e,
                                  const FieldInfo *first)
{
    if (first->fieldBit == FIELDBIT_IGNORE) {
        e->tag = 0;
        return nullptr;
    }
    return checkEntry(h, cursor, e, first);
}

/* SamplesPerPixel is checked like any entry, then set as an int, before
 * the per-sample counts of other entries are checked against it. */
bool readSamplesPerPixel(TIFFHandle *h, DirEntry *entries, uint16_t n)
{
    TagCursor cursor{kModule, h->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag != TAG_SAMPLES_PER_PIXEL)
            continue;
        const FieldInfo *first = findTagRecord(h, &cursor, &e);
        if (first == nullptr || screenKnownEntry(h, &cursor, &e, first) == nullptr)
            continue;
        if (!TIFFFetchNormalTag(h, &e))
            return false;
        e.tag = 0;
    }
    return true;
}

bool readCompression(TIFFHandle *h, DirEntry *e)
{
    if (e->count == 1) /* stays for the last pass, where the same scheme changes nothing */
        return TIFFSetField(h, TAG_COMPRESSION, int(extractFieldValue(h, e))) != 0;
    uint32_t scheme = 0;
    bool ok;
    if (e->type == LONG) {
        ok = TIFFFetchPerSampleLongs(h, e, &scheme);
    } else {
        uint16_t value = 0;
        ok = TIFFFetchPerSampleShorts(h, e, &value);
        scheme = value;
    }
    if (!ok || !TIFFSetField(h, TAG_COMPRESSION, int(scheme)))
        return false;
    e->tag = 0;
    return true;
}

/* The tags the strip set-up needs, and Compression; false fails the read. */
bool readEarlyTag(TIFFHandle *h, DirEntry *e, const FieldInfo *fip)
{
    switch (e->tag) {
    case TAG_IMAGE_WIDTH:
    case TAG_IMAGE_LENGTH:
    case TAG_IMAGE_DEPTH:
    case TAG_TILE_WIDTH:
    case TAG_TILE_LENGTH:
    case TAG_TILE_DEPTH:
    case TAG_PLANAR_CONFIGURATION:
    case TAG_ROWS_PER_STRIP:
    case TAG_EXTRA_SAMPLES:
        if (!TIFFFetchNormalTag(h, e))
            return false;
        e->tag = 0;
        return true;
    case TAG_STRIP_OFFSETS:
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_OFFSETS:
    case TAG_TILE_BYTE_COUNTS:
        setFieldBit(h, fip->fieldBit);
        return true;
    case TAG_COMPRESSION:
        return readCompression(h, e);
    default:
        return true;
    }
}

bool firstPass(TIFFHandle *h, DirEntry *entries, uint16_t n, bool *unknownSeen)
{
    TagCursor cursor{kModule, h->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        const FieldInfo *first = findTagRecord(h, &cursor, &e);
        if (first == nullptr) {
            *unknownSeen = true;
            continue;
        }
        const FieldInfo *fip = screenKnownEntry(h, &cursor, &e, first);
        if (fip != nullptr && !readEarlyTag(h, &e, fip))
            return false;
    }
    return true;
}

/* Tags still unknown get anonymous records; tags the codec registered
 * meanwhile get the checks they missed. */
void secondPass(TIFFHandle *h, DirEntry *entries, uint16_t n)
{
    TagCursor cursor{kModule, h->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        const FieldInfo *first = findTagRecord(h, &cursor, &e);
        if (first == nullptr) {
            if (!registerUnknownTag(h, &e, kModule))
                continue;
            first = findTagRecord(h, &cursor, &e);
            if (first == nullptr) {
                e.tag = 0;
                continue;
            }
        }
        (void)screenKnownEntry(h, &cursor, &e, first);
    }
}

const DirEntry *findEntry(const DirEntry *entries, uint16_t n, uint16_t tag)
{
    for (uint32_t i = 0; i < n; i++) {
        if (entries[i].tag == tag)
            return &entries[i];
    }
    return nullptr;
}

/* Old-style JPEG files often claim separate planes for one strip. */
void assumeContigOldJpeg(TIFFHandle *h, const DirEntry *entries, uint16_t n)
{
    DirValues &d = h->dir;
    if (d.compression != kOldJpeg || d.planarConfig != PLANAR_CONFIGURATION_SEPARATE)
        return;
    const DirEntry *offsets = findEntry(entries, n, TAG_STRIP_OFFSETS);
    const DirEntry *counts = findEntry(entries, n, TAG_STRIP_BYTE_COUNTS);
    if (offsets != nullptr && counts != nullptr && offsets->count == 1 && counts->count == 1) {
        d.planarConfig = PLANAR_CONFIGURATION_CONTIG;
        TIFFWarningExt(
            h->clientData, kModule,
            "Planarconfig tag value assumed incorrect, assuming data is contig instead of chunky");
    }
}

/* Strip or tile count from the geometry; the strip arrays are sized by it,
 * so a count no file of this size could describe is refused. */
bool setupStrips(TIFFHandle *h)
{
    DirValues &d = h->dir;
    if (!fieldIsSet(h, FIELDBIT_IMAGE_SIZE)) {
        reportMissingField(h, "ImageLength");
        return false;
    }
    if (!fieldIsSet(h, FIELDBIT_TILE_SIZE)) {
        d.stripCount = TIFFNumberOfStrips(h);
        d.tileWidth = d.imageWidth;
        d.tileLength = d.rowsPerStrip;
        d.tileDepth = d.imageDepth;
        h->flags &= ~uint32_t(HF_TILED);
    } else {
        d.stripCount = TIFFNumberOfTiles(h);
        h->flags |= HF_TILED;
    }
    const char *what = isTiled(h) ? "tiles" : "strips";
    if (d.stripCount == 0) {
        TIFFErrorExt(h->clientData, kModule, "%s: cannot handle zero number of %s", h->fileName,
                     what);
        return false;
    }
    /* More than two offsets take at least two bytes each in the file. */
    const uint32_t extent = fileExtent(h);
    if (d.stripCount > 2 && uint64_t(d.stripCount) * 2 > extent) {
        TIFFErrorExt(h->clientData, kModule, "%s: cannot handle %u %s in a file of %u bytes",
                     h->fileName, unsigned(d.stripCount), what, unsigned(extent));
        return false;
    }
    d.stripsPerImage = d.stripCount;
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        d.stripsPerImage /= d.samplesPerPixel;
    if (fieldIsSet(h, FIELDBIT_STRIP_OFFSETS))
        return true;
    if (d.compression == kOldJpeg && !isTiled(h) && d.stripCount == 1) {
        setFieldBit(h, FIELDBIT_STRIP_OFFSETS);
        return true;
    }
    reportMissingField(h, isTiled(h) ? "TileOffsets" : "StripOffsets");
    return false;
}

/* BitsPerSample, MinSampleValue, MaxSampleValue, SampleFormat, DataType. */
bool readSampleTag(TIFFHandle *h, DirEntry *e)
{
    uint32_t value = 0;
    bool ok = true;
    if (e->count == 1) {
        value = extractFieldValue(h, e);
    } else if (e->tag == TAG_BITS_PER_SAMPLE && e->type == LONG) {
        ok = TIFFFetchPerSampleLongs(h, e, &value);
    } else {
        uint16_t shortValue = 0;
        ok = TIFFFetchPerSampleShorts(h, e, &shortValue);
        value = shortValue;
    }
    return ok && TIFFSetField(h, e->tag, int(value));
}

void readOldSubfileType(TIFFHandle *h, const DirEntry *e)
{
    const uint32_t value = extractFieldValue(h, e);
    if (value == OLD_SUBFILE_TYPE_REDUCED_IMAGE)
        TIFFSetField(h, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_REDUCED_IMAGE));
    else if (value == OLD_SUBFILE_TYPE_PAGE)
        TIFFSetField(h, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_PAGE));
}

/* false fails the read; the other tags only lose themselves. */
bool readLateTag(TIFFHandle *h, DirEntry *e)
{
    DirValues &d = h->dir;
    switch (e->tag) {
    case TAG_MIN_SAMPLE_VALUE:
    case TAG_MAX_SAMPLE_VALUE:
    case TAG_SAMPLE_FORMAT:
    case TAG_DATA_TYPE:
        return readSampleTag(h, e);
    case TAG_SMIN_SAMPLE_VALUE:
    case TAG_SMAX_SAMPLE_VALUE: {
        double value = 0;
        return TIFFFetchPerSampleAnys(h, e, &value) && TIFFSetField(h, e->tag, value);
    }
    case TAG_STRIP_OFFSETS:
    case TAG_TILE_OFFSETS:
        return TIFFFetchStripThing(h, e, d.stripCount, &d.stripOffsets);
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_BYTE_COUNTS:
        return TIFFFetchStripThing(h, e, d.stripCount, &d.stripByteCounts);
    case TAG_OLD_SUBFILE_TYPE:
        readOldSubfileType(h, e);
        return true;
    default:
        (void)TIFFFetchNormalTag(h, e);
        return true;
    }
}

/* BitsPerSample goes first: ColorMap and TransferFunction are sized by it,
 * whatever order the file lists them in. */
bool lastPass(TIFFHandle *h, DirEntry *entries, uint16_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag != TAG_BITS_PER_SAMPLE)
            continue;
        if (!readSampleTag(h, &e))
            return false;
        e.tag = 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (entries[i].tag != 0 && !readLateTag(h, &entries[i]))
            return false;
    }
    return true;
}

bool setWithWarning(TIFFHandle *h, uint32_t tag, int value, const char *warning)
{
    TIFFWarningExt(h->clientData, kModule, "%s", warning);
    return TIFFSetField(h, tag, value) != 0;
}

/* Old-style JPEG files often lack or misstate the colour fields. */
bool repairOldJpegFields(TIFFHandle *h)
{
    DirValues &d = h->dir;
    if (d.compression != kOldJpeg)
        return true;
    if (!fieldIsSet(h, FIELDBIT_PHOTOMETRIC)) {
        if (!setWithWarning(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_YCBCR,
                            "Photometric tag is missing, assuming data is YCbCr"))
            return false;
    } else if (d.photometric == PHOTOMETRIC_RGB) {
        d.photometric = PHOTOMETRIC_YCBCR;
        TIFFWarningExt(
            h->clientData, kModule,
            "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB");
    }
    if (!fieldIsSet(h, FIELDBIT_BITS_PER_SAMPLE) &&
        !setWithWarning(h, TAG_BITS_PER_SAMPLE, 8,
                        "BitsPerSample tag is missing, assuming 8 bits per sample"))
        return false;
    if (fieldIsSet(h, FIELDBIT_SAMPLES_PER_PIXEL))
        return true;
    if (d.photometric == PHOTOMETRIC_RGB || d.photometric == PHOTOMETRIC_YCBCR)
        return setWithWarning(
            h, TAG_SAMPLES_PER_PIXEL, 3,
            "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 3");
    if (d.photometric == PHOTOMETRIC_MIN_IS_WHITE || d.photometric == PHOTOMETRIC_MIN_IS_BLACK)
        return setWithWarning(
            h, TAG_SAMPLES_PER_PIXEL, 1,
            "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 1");
    return true;
}

/* Steps from the fresh defaults to a checked, repaired directory. */
bool readEntries(TIFFHandle *h, DirEntry *entries, uint16_t n)
{
    h->flags &= ~uint32_t(HF_WRITING_STARTED);
    TIFFFreeDirectory(h);
    TIFFDefaultDirectory(h);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    screenEntries(h, entries, n);
    if (!readSamplesPerPixel(h, entries, n))
        return false;
    bool unknownSeen = false;
    if (!firstPass(h, entries, n, &unknownSeen))
        return false;
    if (unknownSeen)
        secondPass(h, entries, n);
    assumeContigOldJpeg(h, entries, n);
    if (!setupStrips(h) || !lastPass(h, entries, n) || !repairOldJpegFields(h))
        return false;
    if (h->dir.photometric == PHOTOMETRIC_PALETTE && !fieldIsSet(h, FIELDBIT_COLORMAP)) {
        reportMissingField(h, "Colormap");
        return false;
    }
    if (!ensureStripArrays(h))
        return false;
    return h->dir.compression == kOldJpeg || repairStripByteCounts(h, entries, n);
}

/* Defaults that follow from the values read, then the cached sizes. */
bool finishDirectory(TIFFHandle *h)
{
    DirValues &d = h->dir;
    if (!fieldIsSet(h, FIELDBIT_MAX_SAMPLE))
        d.maxSampleValue =
            d.bitsPerSample >= 16 ? UINT16_MAX : uint16_t((1u << d.bitsPerSample) - 1);
    if (!fieldIsSet(h, FIELDBIT_COMPRESSION))
        TIFFSetField(h, TAG_COMPRESSION, COMPRESSION_NONE);
    chopUpSingleUncompressedStrip(h);
    h->row = h->curStrip = h->col = h->curTile = UINT32_MAX;
    h->tileSize = -1;
    h->scanlineSize = TIFFScanlineSize(h);
    if (h->scanlineSize == 0) {
        TIFFErrorExt(h->clientData, kModule, "%s: cannot handle zero scanline size", h->fileName);
        return false;
    }
    if (isTiled(h)) {
        h->tileSize = TIFFTileSize(h);
        if (h->tileSize == 0) {
            TIFFErrorExt(h->clientData, kModule, "%s: cannot handle zero tile size", h->fileName);
            return false;
        }
    } else if (TIFFStripSize(h) == 0) {
        TIFFErrorExt(h->clientData, kModule, "%s: cannot handle zero strip size", h->fileName);
        return false;
    }
    return true;
}

}  // namespace

void reportMissingField(TIFFHandle *h, const char *name)
{
    TIFFErrorExt(h->clientData, "MissingRequired",
                 "%s: TIFF directory is missing required \"%s\" field", h->fileName, name);
}

const FieldInfo *findTagRecord(TIFFHandle *h, TagCursor *cursor, const DirEntry *e)
{
    const size_t count = h->fieldCount;
    const FieldInfo *const *table = h->fieldTable;
    if (table == nullptr || count == 0)
        return nullptr;
    size_t &pos = cursor->position;
    if (pos >= count || e->tag < table[pos]->tag)
        pos = 0;
    while (pos < count && table[pos]->tag < e->tag)
        pos++;
    return pos < count && table[pos]->tag == e->tag ? table[pos] : nullptr;
}

const FieldInfo *checkEntry(TIFFHandle *h, TagCursor *cursor, DirEntry *e, const FieldInfo *first)
{
    const FieldInfo *const *table = h->fieldTable;
    size_t &pos = cursor->position;
    const FieldInfo *fip = first;
    while (e->type != fip->type && fip->type != NOTYPE) {
        pos++;
        if (pos >= h->fieldCount || table[pos]->tag != e->tag) {
            TIFFWarningExt(h->clientData, cursor->module,
                           "%s: wrong data type %d for \"%s\"; tag ignored", h->fileName,
                           int(e->type), first->name);
            e->tag = 0;
            return nullptr;
        }
        fip = table[pos];
    }
    if (fip->readCount >= 0 || fip->readCount == COUNT_PER_SAMPLE) {
        const uint32_t expected =
            fip->readCount == COUNT_PER_SAMPLE ? h->dir.samplesPerPixel : uint32_t(fip->readCount);
        if (!CheckDirCount(h, e, expected, cursor->countModule)) {
            e->tag = 0;
            return nullptr;
        }
    }
    return fip;
}

bool registerUnknownTag(TIFFHandle *h, DirEntry *e, const char *module)
{
    TIFFWarningExt(h->clientData, module, "%s: unknown field with tag %d (0x%x) encountered",
                   h->fileName, int(e->tag), unsigned(e->tag));
    /* A record of a type no fetch can read would only mislead later lookups. */
    if (e->type <= IFD && _TIFFFindOrRegisterFieldInfo(h, e->tag, FieldType(e->type)) != nullptr)
        return true;
    TIFFWarningExt(h->clientData, module, "Registering anonymous field with tag %d (0x%x) failed",
                   int(e->tag), unsigned(e->tag));
    e->tag = 0;
    return false;
}

extern "C" {

int TIFFReadDirectory(TIFFHandle *h)
{
    const uint32_t offset = h->nextDirOffset;
    if (offset == 0 || rememberDirectory(h, offset) != Visit::New)
        return 0;
    h->cleanupCodec(h);
    h->curDir++;
    DirEntry *entries = nullptr;
    const uint16_t n = TIFFFetchDirectory(h, offset, &entries, &h->nextDirOffset);
    if (n == 0) {
        TIFFErrorExt(h->clientData, kModule, "%s: Failed to read directory at offset %u",
                     h->fileName, unsigned(offset));
        resetDirectory(h);
        return 0;
    }
    const bool ok = readEntries(h, entries, n);
    _TIFFfree(entries);
    if (!ok || !finishDirectory(h)) {
        resetDirectory(h);
        return 0;
    }
    return 1;
}

}  // extern "C"
