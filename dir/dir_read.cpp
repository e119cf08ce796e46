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
#include "core/report.h"

namespace {

constexpr char kModule[] = "TIFFReadDirectory";
constexpr uint16_t kMaxDirectories = UINT16_MAX;
constexpr uint16_t kOldJpeg = COMPRESSION_OLD_JPEG;
constexpr uint32_t kTagWords = 65536 / 32;

enum class Visit { New, Seen, Refused };

/* The loop guard: a directory already read in this walk ends it quietly. */
Visit rememberDirectory(TIFFHandle *handle, uint64_t offset)
{
    for (uint32_t i = 0; i < handle->seenDirCount; i++) {
        if (handle->seenDirOffsets[i] == offset)
            return Visit::Seen;
    }
    if (handle->seenDirCount == kMaxDirectories) {
        RK_FAIL(handle, kModule, "Cannot handle more than %u directories",
                unsigned(kMaxDirectories));
        return Visit::Refused;
    }
    const uint32_t count = uint32_t(handle->seenDirCount) + 1;
    if (int64_t(count) > handle->seenDirCapacity) {
        void *grown = _TIFFCheckRealloc(handle, handle->seenDirOffsets, 2 * count, sizeof(uint64_t),
                                        "for IFD list");
        if (grown == nullptr)
            return Visit::Refused;
        handle->seenDirOffsets = static_cast<uint64_t *>(grown);
        handle->seenDirCapacity = int32_t(2 * count);
    }
    handle->seenDirOffsets[count - 1] = offset;
    handle->seenDirCount = uint16_t(count);
    return Visit::New;
}

void resetDirectory(TIFFHandle *handle)
{
    handle->cleanupCodec(handle);
    TIFFFreeDirectory(handle);
    TIFFDefaultDirectory(handle);
}

/* Warns once when the tags are not ascending and drops every entry that
 * repeats an earlier tag, so that one entry per tag is read. */
void screenEntries(TIFFHandle *handle, DirEntry *entries, uint16_t n)
{
    uint32_t seen[kTagWords] = {};
    bool warned = false;
    uint16_t last = 0;
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        if (e.tag < last && !warned) {
            RK_WARN(handle, kModule,
                    "invalid TIFF directory; tags are not sorted in ascending order");
            warned = true;
        }
        last = e.tag;
        uint32_t &word = seen[e.tag / 32];
        const uint32_t bit = 1u << (e.tag % 32);
        if (word & bit) {
            RK_WARN(handle, kModule, "duplicate field with tag %d (0x%x); tag ignored", int(e.tag),
                    unsigned(e.tag));
            e.tag = 0;
        }
        word |= bit;
    }
}

/* Ignored tags are consumed; the others get the type and count checks. */
const FieldInfo *screenKnownEntry(TIFFHandle *handle, TagCursor *cursor, DirEntry *e,
                                  const FieldInfo *first)
{
    if (first->fieldBit == FIELDBIT_IGNORE) {
        e->tag = 0;
        return nullptr;
    }
    return checkEntry(handle, cursor, e, first);
}

/* SamplesPerPixel is checked like any entry, then set as an int, before
 * the per-sample counts of other entries are checked against it. */
bool readSamplesPerPixel(TIFFHandle *handle, DirEntry *entries, uint16_t n)
{
    TagCursor cursor{kModule, handle->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag != TAG_SAMPLES_PER_PIXEL)
            continue;
        const FieldInfo *first = findTagRecord(handle, &cursor, &e);
        if (first == nullptr || screenKnownEntry(handle, &cursor, &e, first) == nullptr)
            continue;
        if (!TIFFFetchNormalTag(handle, &e))
            return false;
        e.tag = 0;
    }
    return true;
}

bool readCompression(TIFFHandle *handle, DirEntry *e)
{
    if (e->count == 1) /* stays for the last pass, where the same scheme changes nothing */
        return TIFFSetField(handle, TAG_COMPRESSION, int(extractFieldValue(handle, e))) != 0;
    uint32_t scheme = 0;
    bool ok;
    if (e->type == LONG) {
        ok = TIFFFetchPerSampleLongs(handle, e, &scheme);
    } else {
        uint16_t value = 0;
        ok = TIFFFetchPerSampleShorts(handle, e, &value);
        scheme = value;
    }
    if (!ok || !TIFFSetField(handle, TAG_COMPRESSION, int(scheme)))
        return false;
    e->tag = 0;
    return true;
}

/* The tags the strip set-up needs, and Compression; false fails the read. */
bool readEarlyTag(TIFFHandle *handle, DirEntry *e, const FieldInfo *fip)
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
        if (!TIFFFetchNormalTag(handle, e))
            return false;
        e->tag = 0;
        return true;
    case TAG_STRIP_OFFSETS:
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_OFFSETS:
    case TAG_TILE_BYTE_COUNTS:
        setFieldBit(handle, fip->fieldBit);
        return true;
    case TAG_COMPRESSION:
        return readCompression(handle, e);
    default:
        return true;
    }
}

bool firstPass(TIFFHandle *handle, DirEntry *entries, uint16_t n, bool *unknownSeen)
{
    TagCursor cursor{kModule, handle->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        const FieldInfo *first = findTagRecord(handle, &cursor, &e);
        if (first == nullptr) {
            *unknownSeen = true;
            continue;
        }
        const FieldInfo *fip = screenKnownEntry(handle, &cursor, &e, first);
        if (fip != nullptr && !readEarlyTag(handle, &e, fip))
            return false;
    }
    return true;
}

/* Tags still unknown get anonymous records; tags the codec registered
 * meanwhile get the checks they missed. */
void secondPass(TIFFHandle *handle, DirEntry *entries, uint16_t n)
{
    TagCursor cursor{kModule, handle->fileName, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0)
            continue;
        const FieldInfo *first = findTagRecord(handle, &cursor, &e);
        if (first == nullptr) {
            if (!registerUnknownTag(handle, &e, kModule))
                continue;
            first = findTagRecord(handle, &cursor, &e);
            if (first == nullptr) {
                e.tag = 0;
                continue;
            }
        }
        (void)screenKnownEntry(handle, &cursor, &e, first);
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
void assumeContigOldJpeg(TIFFHandle *handle, const DirEntry *entries, uint16_t n)
{
    DirValues &d = handle->dir;
    if (d.compression != kOldJpeg || d.planarConfig != PLANAR_CONFIGURATION_SEPARATE)
        return;
    const DirEntry *offsets = findEntry(entries, n, TAG_STRIP_OFFSETS);
    const DirEntry *counts = findEntry(entries, n, TAG_STRIP_BYTE_COUNTS);
    if (offsets != nullptr && counts != nullptr && offsets->count == 1 && counts->count == 1) {
        d.planarConfig = PLANAR_CONFIGURATION_CONTIG;
        rk::reportWarning(
            handle, kModule,
            "Planarconfig tag value assumed incorrect, assuming data is contig instead of chunky");
    }
}

/* Strip or tile count from the geometry; the strip arrays are sized by it,
 * so a count no file of this size could describe is refused. */
bool setupStrips(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (!fieldIsSet(handle, FIELDBIT_IMAGE_SIZE)) {
        reportMissingField(handle, "ImageLength");
        return false;
    }
    if (!fieldIsSet(handle, FIELDBIT_TILE_SIZE)) {
        d.stripCount = TIFFNumberOfStrips(handle);
        d.tileWidth = d.imageWidth;
        d.tileLength = d.rowsPerStrip;
        d.tileDepth = d.imageDepth;
        handle->flags &= ~uint32_t(HF_TILED);
    } else {
        d.stripCount = TIFFNumberOfTiles(handle);
        handle->flags |= HF_TILED;
    }
    const char *what = isTiled(handle) ? "tiles" : "strips";
    if (d.stripCount == 0)
        return RK_FAIL(handle, kModule, "cannot handle zero number of %s", what);
    /* More than two offsets take at least two bytes each in the file. */
    const uint32_t extent = fileExtent(handle);
    if (d.stripCount > 2 && uint64_t(d.stripCount) * 2 > extent)
        return RK_FAIL(handle, kModule, "cannot handle %u %s in a file of %u bytes",
                       unsigned(d.stripCount), what, unsigned(extent));
    d.stripsPerImage = d.stripCount;
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        d.stripsPerImage /= d.samplesPerPixel;
    if (fieldIsSet(handle, FIELDBIT_STRIP_OFFSETS))
        return true;
    if (d.compression == kOldJpeg && !isTiled(handle) && d.stripCount == 1) {
        setFieldBit(handle, FIELDBIT_STRIP_OFFSETS);
        return true;
    }
    reportMissingField(handle, isTiled(handle) ? "TileOffsets" : "StripOffsets");
    return false;
}

/* BitsPerSample, MinSampleValue, MaxSampleValue, SampleFormat, DataType. */
bool readSampleTag(TIFFHandle *handle, DirEntry *e)
{
    uint32_t value = 0;
    bool ok = true;
    if (e->count == 1) {
        value = extractFieldValue(handle, e);
    } else if (e->tag == TAG_BITS_PER_SAMPLE && e->type == LONG) {
        ok = TIFFFetchPerSampleLongs(handle, e, &value);
    } else {
        uint16_t shortValue = 0;
        ok = TIFFFetchPerSampleShorts(handle, e, &shortValue);
        value = shortValue;
    }
    return ok && TIFFSetField(handle, e->tag, int(value));
}

void readOldSubfileType(TIFFHandle *handle, const DirEntry *e)
{
    const uint32_t value = extractFieldValue(handle, e);
    if (value == OLD_SUBFILE_TYPE_REDUCED_IMAGE)
        TIFFSetField(handle, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_REDUCED_IMAGE));
    else if (value == OLD_SUBFILE_TYPE_PAGE)
        TIFFSetField(handle, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_PAGE));
}

/* Tags that decide how the data decode or render: losing one would turn
 * a strip read or an RGBA image into wrong pixels reported as good, so a
 * failed fetch fails the directory.  A palette image that lost its
 * ColorMap fails later as one without it. */
bool decidesDecoding(uint16_t tag)
{
    switch (tag) {
    case TAG_PHOTOMETRIC_INTERPRETATION:
    case TAG_FILL_ORDER:
    case TAG_GROUP3_OPTIONS:
    case TAG_GROUP4_OPTIONS:
    case TAG_PREDICTOR:
    case TAG_YCBCR_SUBSAMPLING:
    case TAG_YCBCR_COEFFICIENTS:
    case TAG_REFERENCE_BLACK_WHITE:
    case TAG_WHITE_POINT:
        return true;
    default:
        return false;
    }
}

/* false fails the read; the other tags only lose themselves. */
bool readLateTag(TIFFHandle *handle, DirEntry *e)
{
    DirValues &d = handle->dir;
    switch (e->tag) {
    case TAG_MIN_SAMPLE_VALUE:
    case TAG_MAX_SAMPLE_VALUE:
    case TAG_SAMPLE_FORMAT:
    case TAG_DATA_TYPE:
        return readSampleTag(handle, e);
    case TAG_SMIN_SAMPLE_VALUE:
    case TAG_SMAX_SAMPLE_VALUE: {
        double value = 0;
        return rk::fetchPerSampleAnys(handle, e, &value) && TIFFSetField(handle, e->tag, value);
    }
    case TAG_STRIP_OFFSETS:
    case TAG_TILE_OFFSETS:
        return TIFFFetchStripThing(handle, e, d.stripCount, &d.stripOffsets);
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_BYTE_COUNTS:
        return TIFFFetchStripThing(handle, e, d.stripCount, &d.stripByteCounts);
    case TAG_OLD_SUBFILE_TYPE:
        readOldSubfileType(handle, e);
        return true;
    case TAG_SUB_IFD:
        (void)rk::fetchSubIfds(handle, e); /* a lost SubIFD list loses only itself */
        return true;
    default:
        return TIFFFetchNormalTag(handle, e) != 0 || !decidesDecoding(e->tag);
    }
}

/* BitsPerSample goes first: ColorMap and TransferFunction are sized by it,
 * whatever order the file lists them in. */
bool lastPass(TIFFHandle *handle, DirEntry *entries, uint16_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag != TAG_BITS_PER_SAMPLE)
            continue;
        if (!readSampleTag(handle, &e))
            return false;
        e.tag = 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (entries[i].tag != 0 && !readLateTag(handle, &entries[i]))
            return false;
    }
    return true;
}

bool setWithWarning(TIFFHandle *handle, uint32_t tag, int value, const char *warning)
{
    rk::reportWarning(handle, kModule, "%s", warning);
    return TIFFSetField(handle, tag, value) != 0;
}

/* Old-style JPEG files often lack or misstate the colour fields. */
bool repairOldJpegFields(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (d.compression != kOldJpeg)
        return true;
    if (!fieldIsSet(handle, FIELDBIT_PHOTOMETRIC)) {
        if (!setWithWarning(handle, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_YCBCR,
                            "Photometric tag is missing, assuming data is YCbCr"))
            return false;
    } else if (d.photometric == PHOTOMETRIC_RGB) {
        d.photometric = PHOTOMETRIC_YCBCR;
        rk::reportWarning(
            handle, kModule,
            "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB");
    }
    if (!fieldIsSet(handle, FIELDBIT_BITS_PER_SAMPLE) &&
        !setWithWarning(handle, TAG_BITS_PER_SAMPLE, 8,
                        "BitsPerSample tag is missing, assuming 8 bits per sample"))
        return false;
    if (fieldIsSet(handle, FIELDBIT_SAMPLES_PER_PIXEL))
        return true;
    if (d.photometric == PHOTOMETRIC_RGB || d.photometric == PHOTOMETRIC_YCBCR)
        return setWithWarning(
            handle, TAG_SAMPLES_PER_PIXEL, 3,
            "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 3");
    if (d.photometric == PHOTOMETRIC_MIN_IS_WHITE || d.photometric == PHOTOMETRIC_MIN_IS_BLACK)
        return setWithWarning(
            handle, TAG_SAMPLES_PER_PIXEL, 1,
            "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 1");
    return true;
}

/* Steps from the fresh defaults to a checked, repaired directory. */
bool readEntries(TIFFHandle *handle, DirEntry *entries, uint16_t n)
{
    handle->flags &= ~uint32_t(HF_WRITING_STARTED);
    TIFFFreeDirectory(handle);
    if (!TIFFDefaultDirectory(handle))
        return false;
    TIFFSetField(handle, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    screenEntries(handle, entries, n);
    if (!readSamplesPerPixel(handle, entries, n))
        return false;
    bool unknownSeen = false;
    if (!firstPass(handle, entries, n, &unknownSeen))
        return false;
    if (unknownSeen)
        secondPass(handle, entries, n);
    assumeContigOldJpeg(handle, entries, n);
    if (!setupStrips(handle) || !lastPass(handle, entries, n) || !repairOldJpegFields(handle))
        return false;
    if (handle->dir.photometric == PHOTOMETRIC_PALETTE && !fieldIsSet(handle, FIELDBIT_COLORMAP)) {
        reportMissingField(handle, "Colormap");
        return false;
    }
    if (!ensureStripArrays(handle))
        return false;
    return handle->dir.compression == kOldJpeg || repairStripByteCounts(handle, entries, n);
}

/* Defaults that follow from the values read, then the cached sizes. */
bool finishDirectory(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (!fieldIsSet(handle, FIELDBIT_MAX_SAMPLE))
        d.maxSampleValue =
            d.bitsPerSample >= 16 ? UINT16_MAX : uint16_t((1u << d.bitsPerSample) - 1);
    if (!fieldIsSet(handle, FIELDBIT_COMPRESSION))
        TIFFSetField(handle, TAG_COMPRESSION, COMPRESSION_NONE);
    chopUpSingleUncompressedStrip(handle);
    handle->row = handle->curStrip = handle->col = handle->curTile = UINT32_MAX;
    handle->tileSize = -1;
    handle->scanlineSize = TIFFScanlineSize(handle);
    if (handle->scanlineSize == 0)
        return RK_FAIL(handle, kModule, "cannot handle zero scanline size");
    if (isTiled(handle)) {
        handle->tileSize = TIFFTileSize(handle);
        if (handle->tileSize == 0)
            return RK_FAIL(handle, kModule, "cannot handle zero tile size");
    } else if (TIFFStripSize(handle) == 0)
        return RK_FAIL(handle, kModule, "cannot handle zero strip size");
    return true;
}

/* The entry's type is the record's, or the record takes any type; in a
 * BigTIFF directory the offsets and counts of strips, tiles, SubIFDs and
 * the private directories may also come in their 64-bit forms. */
bool typeMatches(const DirEntry *e, FieldType recordType)
{
    if (e->type == recordType || recordType == NOTYPE)
        return true;
    if (!e->big || (e->type != LONG8 && e->type != IFD8) || recordType != LONG)
        return false;
    switch (e->tag) {
    case TAG_STRIP_OFFSETS:
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_OFFSETS:
    case TAG_TILE_BYTE_COUNTS:
    case TAG_SUB_IFD:
    case TAG_EXIF_IFD_OFFSET:
    case TAG_GPS_IFD_OFFSET:
    case TAG_INTEROPERABILITY_IFD_OFFSET:
        return true;
    default:
        return false;
    }
}

}  // namespace

void reportMissingField(TIFFHandle *handle, const char *name)
{
    RK_FAIL(handle, "MissingRequired", "TIFF directory is missing required \"%s\" field", name);
}

const FieldInfo *findTagRecord(TIFFHandle *handle, TagCursor *cursor, const DirEntry *e)
{
    const size_t count = handle->fieldCount;
    const FieldInfo *const *table = handle->fieldTable;
    if (table == nullptr || count == 0)
        return nullptr;
    size_t &pos = cursor->position;
    if (pos >= count || e->tag < table[pos]->tag)
        pos = 0;
    while (pos < count && table[pos]->tag < e->tag)
        pos++;
    return pos < count && table[pos]->tag == e->tag ? table[pos] : nullptr;
}

const FieldInfo *checkEntry(TIFFHandle *handle, TagCursor *cursor, DirEntry *e,
                            const FieldInfo *first)
{
    const FieldInfo *const *table = handle->fieldTable;
    size_t &pos = cursor->position;
    const FieldInfo *fip = first;
    while (!typeMatches(e, fip->type)) {
        pos++;
        if (pos >= handle->fieldCount || table[pos]->tag != e->tag) {
            RK_WARN(handle, cursor->module, "wrong data type %d for \"%s\"; tag ignored",
                    int(e->type), first->name);
            e->tag = 0;
            return nullptr;
        }
        fip = table[pos];
    }
    if (fip->readCount >= 0 || fip->readCount == COUNT_PER_SAMPLE) {
        const uint32_t expected = fip->readCount == COUNT_PER_SAMPLE ? handle->dir.samplesPerPixel
                                                                     : uint32_t(fip->readCount);
        if (!CheckDirCount(handle, e, expected, cursor->countModule)) {
            e->tag = 0;
            return nullptr;
        }
    }
    return fip;
}

bool registerUnknownTag(TIFFHandle *handle, DirEntry *e, const char *module)
{
    RK_WARN(handle, module, "unknown field with tag %d (0x%x) encountered", int(e->tag),
            unsigned(e->tag));
    /* A record of a type no fetch can read would only mislead later lookups. */
    if ((e->type <= IFD || (e->big && rk::isBigType(e->type))) &&
        _TIFFFindOrRegisterFieldInfo(handle, e->tag, FieldType(e->type)) != nullptr)
        return true;
    rk::reportWarning(handle, module, "Registering anonymous field with tag %d (0x%x) failed",
                      int(e->tag), unsigned(e->tag));
    e->tag = 0;
    return false;
}

extern "C" {

int TIFFReadDirectory(TIFFHandle *handle)
{
    const uint64_t offset = handle->nextDirOffset;
    if (offset == 0 || rememberDirectory(handle, offset) != Visit::New)
        return 0;
    handle->cleanupCodec(handle);
    handle->curDir++;
    DirEntry *entries = nullptr;
    const uint16_t n = TIFFFetchDirectory(handle, offset, &entries, &handle->nextDirOffset);
    if (n == 0) {
        RK_FAIL(handle, kModule, "Failed to read directory at offset %llu",
                (unsigned long long)offset);
        resetDirectory(handle);
        return 0;
    }
    const bool ok = readEntries(handle, entries, n);
    _TIFFfree(entries);
    if (!ok || !finishDirectory(handle)) {
        resetDirectory(handle);
        return 0;
    }
    return 1;
}

}  // extern "C"
