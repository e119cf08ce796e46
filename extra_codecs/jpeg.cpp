/*
 * jpeg.cpp - the JPEG codec (scheme 7): its state, the JPEGTables tag and
 * the JPEGQuality and JPEGColorMode pseudo-tags, and the codec slots.
 *
 * Each strip or tile is an abbreviated JPEG stream; the quantisation and
 * Huffman tables they share are in JPEGTables (read once at set-up, and
 * written once at the first encode).  In the RGB colour mode a YCbCr
 * image is delivered and accepted as RGB: CODEC_FLAG_UPSAMPLING is then
 * set, so the geometry counts full-resolution RGB rows.  Otherwise YCbCr
 * comes as the packed, subsampled blocks of the TIFF layout.
 */
#include "jpeg_writer.h"

namespace {

// Ties a handle's codec slots and tag hooks to a libjpeg reader and writer kept in one state
// record. TIFFInitJPEG creates the record and installs the slots; the reader and writer are
// created only when decoding or encoding is set up. For decoding, each piece loads the shared
// tables if needed, starts the reader at the raw cursor and moves that cursor on as rows are read.
// For encoding, the first set-up fixes the quality and makes the tables, then each piece is
// started, written and finished. Tag changes that affect the RGB mode go through the hooks, which
// keep the upsampling flag and cached sizes in step.
constexpr uint16_t FIELDBIT_JPEGTABLES = FIELDBIT_CODEC;
constexpr int kDefaultQuality = 75;

// Only JPEGTables has a field bit of its own and so counts as a set field of the directory; the
// two pseudo-tags use FIELDBIT_IGNORE and live in JpegState alone.
constexpr FieldInfo jpegFields[] = {
    FIELD_ROW(TAG_JPEG_TABLES, COUNT_VAR32, COUNT_VAR32, UNDEFINED, FIELDBIT_JPEGTABLES,
              FIELD_FIXED, FIELD_PASS_COUNT, "JPEGTables"),
    FIELD_ROW(TAG_JPEG_QUALITY, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_FIXED, FIELD_NO_COUNT,
              "JPEGQuality"),
    FIELD_ROW(TAG_JPEG_COLOR_MODE, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "JPEGColorMode"),
};

// One record serves both directions, so a read-write handle can hold a reader and a writer at
// once. The record owns the tables block, which has to come from the library's allocator because
// storeTables and JPEGCleanup release it with _TIFFfree.
struct JpegState {
    JpegReader reader;
    JpegWriter writer;
    uint8_t *tables;
    uint32_t tablesSize;
    // Read when JPEGSetupEncode configures the writer, which succeeds once per state, so it has to
    // be set before the first encode.
    int quality;
    int colorMode;
    bool tablesLoaded;    /* the reader holds the tables */
    bool encoderReady;    /* the writer is configured and the tables made */
    TagMethods tagParent; /* the handle's tag hooks before init */
};

inline JpegState *jpegState(TIFFHandle *handle)
{
    return static_cast<JpegState *>(_TIFFCodecState(handle));
}

bool upsampling(TIFFHandle *handle) { return TIFFIsUpSampled(handle) != 0; }

/* The RGB colour mode applies to contiguous YCbCr only. */
void updateUpsampling(TIFFHandle *handle)
{
    uint16_t photometric = 0, planar = 0;
    TIFFGetField(handle, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
    TIFFGetFieldDefaulted(handle, TAG_PLANAR_CONFIGURATION, &planar);
    const bool rgb = jpegState(handle)->colorMode == JPEG_COLOR_MODE_RGB &&
        photometric == PHOTOMETRIC_YCBCR && planar != PLANAR_CONFIGURATION_SEPARATE;
    _TIFFSetCodecFlags(handle, CODEC_FLAG_UPSAMPLING, rgb);
    // Row, strip and tile sizes depend on the flag just set: full RGB rows and packed subsampled
    // blocks differ in bytes.
    _TIFFResetCachedSizes(handle);
}

// Takes ownership of `tables` and frees the block held before, so the caller must not pass the
// pointer already stored. Clearing tablesLoaded makes the next JPEGSetupDecode give the new tables
// to the reader.
void storeTables(JpegState *sp, uint8_t *tables, uint32_t size)
{
    _TIFFfree(sp->tables);
    sp->tables = tables;
    sp->tablesSize = size;
    sp->tablesLoaded = false;
}

/* ---- decoding ---- */

int JPEGSetupDecode(TIFFHandle *handle)
{
    JpegState *sp = jpegState(handle);
    if (!jpegReaderCreate(handle, &sp->reader))
        return 0;
    // JPEGPreDecode comes through here for each strip or tile, so the flag keeps the tables from
    // being parsed again until they are replaced. Without tables the streams must carry their own.
    if (sp->tables != nullptr && !sp->tablesLoaded) {
        if (!jpegReaderTables(&sp->reader, sp->tables, sp->tablesSize))
            return 0;
        sp->tablesLoaded = true;
    }
    return 1;
}

int JPEGPreDecode(TIFFHandle *handle, uint16_t)
{
    static const char module[] = "JPEGPreDecode";
    JpegState *sp = jpegState(handle);
    JpegLayout layout;
    if (!JPEGSetupDecode(handle) || !jpegLayoutFor(handle, upsampling(handle), &layout, module))
        return 0;
    int32_t rawCount = 0;
    const uint8_t *rawCursor = _TIFFRawCursor(handle, &rawCount);
    if (rawCount <= 0) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: Empty JPEG strip or tile",
                     TIFFFileName(handle));
        return 0;
    }
    return jpegReaderStart(&sp->reader, layout, rawCursor, uint32_t(rawCount), module);
}

int JPEGDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    JpegState *sp = jpegState(handle);
    if (count < 0)
        return 0;
    const bool ok = jpegReaderRead(&sp->reader, buffer, uint32_t(count), "JPEGDecode");
    const jpeg_source_mgr &src = sp->reader.src;
    // The cursor follows the reader even after a failed read, and is taken from the source manager
    // before the abort below.
    _TIFFSetRawCursor(handle, const_cast<uint8_t *>(src.next_input_byte),
                      int32_t(src.bytes_in_buffer));
    if (!ok)
        jpegReaderAbort(&sp->reader);
    return ok ? 1 : 0;
}

int JPEGSeekRow(TIFFHandle *handle, uint32_t rows)
{
    JpegState *sp = jpegState(handle);
    const JpegLayout &l = sp->reader.layout;
    // In raw mode one unit covers `v` image rows, so the row count is divided and rounded up: 16
    // rows with v = 2 are 8 units, and 5 rows are 3.
    const uint32_t units = l.raw ? rk::extra::howmany32(rows, uint32_t(l.v)) : rows;
    return jpegReaderSkip(&sp->reader, units, "JPEGSeekRow") ? 1 : 0;
}

/* ---- encoding ---- */

int JPEGSetupEncode(TIFFHandle *handle)
{
    static const char module[] = "JPEGSetupEncode";
    JpegState *sp = jpegState(handle);
    JpegLayout layout;
    if (sp->encoderReady)
        return 1;
    if (!jpegWriterCreate(handle, &sp->writer) ||
        !jpegLayoutFor(handle, upsampling(handle), &layout, module) ||
        !jpegWriterConfigure(&sp->writer, layout, sp->quality))
        return 0;
    uint8_t *tables = nullptr;
    uint32_t size = 0;
    if (!jpegWriterTables(&sp->writer, &tables, &size))
        return 0;
    // The state now owns the block the writer made, and any tables set earlier through the tag are
    // freed.
    storeTables(sp, tables, size);
    _TIFFMarkFieldSet(handle, FIELDBIT_JPEGTABLES);
    // Set last, so that a failure in any step above leaves the set-up to be tried again.
    sp->encoderReady = true;
    return 1;
}

int JPEGPreEncode(TIFFHandle *handle, uint16_t)
{
    static const char module[] = "JPEGPreEncode";
    JpegState *sp = jpegState(handle);
    JpegLayout layout;
    if (!JPEGSetupEncode(handle) || !jpegLayoutFor(handle, upsampling(handle), &layout, module))
        return 0;
    return jpegWriterStart(&sp->writer, layout, module) ? 1 : 0;
}

int JPEGEncode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    // Checked before the cast, which would turn a negative count into a huge unsigned one.
    if (count < 0)
        return 0;
    return jpegWriterWrite(&jpegState(handle)->writer, buffer, uint32_t(count), "JPEGEncode") ? 1
                                                                                              : 0;
}

int JPEGPostEncode(TIFFHandle *handle)
{
    return jpegWriterFinish(&jpegState(handle)->writer, "JPEGPostEncode") ? 1 : 0;
}

/* Strips of whole iMCU rows keep the blocks of one strip from straddling
 * the next; 8 rows suffice, 16 with vertical subsampling of 2. */
uint32_t JPEGDefaultStripSize(TIFFHandle *handle, uint32_t request)
{
    uint32_t rows = _TIFFDefaultStripSize(handle, request);
    const JpegDirValues d = jpegDirValues(handle);
    const uint16_t v = d.ycbcrSubsampling[1];
    const uint32_t unit =
        d.photometric == PHOTOMETRIC_YCBCR ? uint32_t(DCTSIZE) * (v ? v : 1) : uint32_t(DCTSIZE);
    // With vertical subsampling of 2 the unit is 16, so 20 rows become 32. A strip that already
    // holds the whole image is left alone, since no strip follows it.
    if (rows < d.imageLength)
        rows = rk::extra::roundup32(rows, unit);
    // roundup32 gives 0 when the sum would wrap; one unit is then the smallest usable strip.
    return rows != 0 ? rows : unit;
}

void JPEGDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length)
{
    _TIFFDefaultTileSize(handle, width, length);
    // Both sides go up to a multiple of 16, so 100 becomes 112. A result of 0 means overflow, and
    // the core's value is kept.
    const uint32_t w = rk::extra::roundup32(*width, 16), l = rk::extra::roundup32(*length, 16);
    if (w != 0)
        *width = w;
    if (l != 0)
        *length = l;
}

/* ---- tags ---- */

int JPEGVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    static const char module[] = "JPEGVSetField";
    JpegState *sp = jpegState(handle);
    switch (tag) {
    case TAG_JPEG_TABLES: {
        const uint32_t count = va_arg(args, uint32_t);
        const uint8_t *values = va_arg(args, const uint8_t *);
        uint8_t *copy = nullptr;
        if (count > 0 && values != nullptr) {
            // The copy is made before the old tables are released, so a failed allocation leaves
            // them in place, and `values` may even point into the block that JPEGVGetField handed
            // out.
            copy = static_cast<uint8_t *>(_TIFFCheckMalloc(handle, count, 1, "for JPEGTables"));
            if (copy == nullptr)
                return 0;
            memcpy(copy, values, count);
        }
        // A zero count or null pointer drops the current tables, yet the field is still marked as
        // set.
        storeTables(sp, copy, copy != nullptr ? count : 0);
        _TIFFMarkFieldSet(handle, FIELDBIT_JPEGTABLES);
        return 1;
    }
    case TAG_JPEG_QUALITY: {
        const int quality = va_arg(args, int);
        if (quality < 1 || quality > 100) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Bad value %d for \"%s\" tag",
                         TIFFFileName(handle), quality, "JPEGQuality");
            return 0;
        }
        sp->quality = quality;
        return 1;
    }
    case TAG_JPEG_COLOR_MODE: {
        const int mode = va_arg(args, int);
        if (mode != JPEG_COLOR_MODE_RAW && mode != JPEG_COLOR_MODE_RGB) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Bad value %d for \"%s\" tag",
                         TIFFFileName(handle), mode, "JPEGColorMode");
            return 0;
        }
        sp->colorMode = mode;
        updateUpsampling(handle);
        return 1;
    }
    default: {
        // The parent has to store the value first, because updateUpsampling reads both tags back
        // from the handle.
        const int result = sp->tagParent.vsetfield(handle, tag, args);
        if (tag == TAG_PHOTOMETRIC_INTERPRETATION || tag == TAG_PLANAR_CONFIGURATION)
            updateUpsampling(handle);
        return result;
    }
    }
}

// The tables are lent, not copied: the pointer holds until they are replaced or the codec is
// cleaned up. With no tables stored, the call still returns 1, with size 0 and a null pointer.
int JPEGVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    JpegState *sp = jpegState(handle);
    switch (tag) {
    case TAG_JPEG_TABLES:
        *va_arg(args, uint32_t *) = sp->tablesSize;
        *va_arg(args, const uint8_t **) = sp->tables;
        return 1;
    case TAG_JPEG_QUALITY:
        *va_arg(args, int *) = sp->quality;
        return 1;
    case TAG_JPEG_COLOR_MODE:
        *va_arg(args, int *) = sp->colorMode;
        return 1;
    default:
        return sp->tagParent.vgetfield(handle, tag, args);
    }
}

void JPEGPrintDir(TIFFHandle *handle, FILE *stream, long flags)
{
    JpegState *sp = jpegState(handle);
    if (_TIFFFieldBitIsSet(handle, FIELDBIT_JPEGTABLES))
        fprintf(stream, "  JPEG Tables: (%lu bytes)\n", (unsigned long)sp->tablesSize);
    if (sp->tagParent.printdir != nullptr)
        sp->tagParent.printdir(handle, stream, flags);
}

constexpr TagMethods jpegHooks = {JPEGVSetField, JPEGVGetField, JPEGPrintDir};

void JPEGCleanup(TIFFHandle *handle)
{
    JpegState *sp = jpegState(handle);
    if (sp == nullptr)
        return;
    // The saved parent hooks live inside the state, so they are put back before
    // _TIFFFreeCodecState releases it.
    _TIFFUnchainTagMethods(handle, &jpegHooks, &sp->tagParent);
    jpegReaderDestroy(&sp->reader);
    jpegWriterDestroy(&sp->writer);
    _TIFFfree(sp->tables);
    _TIFFFreeCodecState(handle);
    _TIFFSetCodecFlags(handle, CODEC_FLAG_UPSAMPLING, 0);
    _TIFFSetDefaultCompressionState(handle);
}

CodecMethods jpegMethods()
{
    CodecMethods m = _TIFFCodecMethodsTemplate();
    m.setupDecode = JPEGSetupDecode;
    m.preDecode = JPEGPreDecode;
    m.decodeRow = m.decodeStrip = m.decodeTile = JPEGDecode;
    m.seekRow = JPEGSeekRow;
    m.setupEncode = JPEGSetupEncode;
    m.preEncode = JPEGPreEncode;
    m.postEncode = JPEGPostEncode;
    m.encodeRow = m.encodeStrip = m.encodeTile = JPEGEncode;
    m.cleanupCodec = JPEGCleanup;
    m.defaultStripSize = JPEGDefaultStripSize;
    m.defaultTileSize = JPEGDefaultTileSize;
    return m;
}

}  // namespace

int TIFFInitJPEG(TIFFHandle *handle, int)
{
    static const char module[] = "TIFFInitJPEG";
    if (!_TIFFMergeCodecFieldInfo(handle, jpegFields, int(sizeof jpegFields / sizeof jpegFields[0]),
                                  module, "JPEG"))
        return 0;
    JpegState *sp = static_cast<JpegState *>(
        _TIFFCreateCodecState(handle, int32_t(sizeof(JpegState)), module, "JPEG"));
    if (sp == nullptr)
        return 0;
    sp->quality = kDefaultQuality;
    sp->colorMode = JPEG_COLOR_MODE_RAW;
    // From here on a failure has to go through JPEGCleanup, which undoes the hooks and frees the
    // state together.
    _TIFFChainTagMethods(handle, &jpegHooks, &sp->tagParent);
    const CodecMethods methods = jpegMethods();
    if (!_TIFFSetCodecMethods(handle, &methods)) {
        JPEGCleanup(handle);
        return 0;
    }
    /* libjpeg reads the bytes as they are stored. */
    _TIFFSetCodecFlags(handle, CODEC_FLAG_NO_BITREVERSE, 1);
    // Needs the state and its colour mode in place. As the mode starts as raw, this clears the
    // flag and drops sizes cached before the codec was installed.
    updateUpsampling(handle);
    return 1;
}
