/*
 * old_jpeg.cpp - decoding of Old-style JPEG (scheme 6) where the file
 * carries one complete JPEG stream for the whole image, pointed to by
 * JPEGInterchangeFormat (513) and JPEGInterchangeFormatLength (514).
 * Files that spread tables and scans over the old-style tags and the
 * strips are refused with a clear error; so is any encoding.
 *
 * The stream is decoded in image order and the strips are served from it:
 * reading a strip ahead skips rows, reading one behind restarts the
 * stream.  Strips' own bytes are never read (HF_NO_RAW_READ).  YCbCr comes
 * as packed, subsampled blocks; when YCbCrSubsampling disagrees with the
 * stream, the stream wins (with a warning), since it is what was coded.
 */
#include "jpeg_common.h"

namespace {

constexpr uint16_t FIELDBIT_IF_OFFSET = FIELDBIT_CODEC;
constexpr uint16_t FIELDBIT_IF_LENGTH = FIELDBIT_CODEC + 1;

constexpr FieldInfo ojpegFields[] = {
    FIELD_ROW(TAG_JPEG_INTERCHANGE_FORMAT, 1, 1, LONG, FIELDBIT_IF_OFFSET, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "JPEGInterchangeFormat"),
    FIELD_ROW(TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, 1, 1, LONG, FIELDBIT_IF_LENGTH, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "JPEGInterchangeFormatLength"),
};

struct OJpegState {
    JpegReader reader;
    uint32_t ifOffset;
    uint32_t ifLength;
    const uint8_t *stream; /* into the mapping, or `owned` */
    uint8_t *owned;
    uint32_t streamSize;
    JpegLayout image;     /* the whole stream */
    TagMethods tagParent; /* the handle's tag hooks before init */
};

inline OJpegState *ojpegState(TIFFHandle *handle)
{
    return static_cast<OJpegState *>(_TIFFCodecState(handle));
}

/* Finds the interchange stream and brings it into memory. */
bool loadStream(TIFFHandle *handle, OJpegState *sp, const char *module)
{
    if (!_TIFFFieldBitIsSet(handle, FIELDBIT_IF_OFFSET)) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Old-style JPEG without a JPEG interchange stream (JPEGInterchangeFormat) "
                     "is not supported",
                     TIFFFileName(handle));
        return false;
    }
    const uint64_t size = TIFFFileSize64(handle);
    if (sp->ifOffset >= size) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: JPEGInterchangeFormat %lu lies outside the file", TIFFFileName(handle),
                     (unsigned long)sp->ifOffset);
        return false;
    }
    /* to the end of the file unless the length tag says less; one
     * allocation cannot hold more than INT32_MAX bytes */
    uint64_t length = size - sp->ifOffset;
    if (_TIFFFieldBitIsSet(handle, FIELDBIT_IF_LENGTH) && sp->ifLength != 0 &&
        sp->ifLength < length)
        length = sp->ifLength;
    if (length > uint64_t(INT32_MAX))
        length = INT32_MAX;
    const uint8_t *mapBase = nullptr;
    uint32_t mapSize = 0;
    if (_TIFFGetMappedFile(handle, &mapBase, &mapSize) && sp->ifOffset <= mapSize &&
        length <= mapSize - sp->ifOffset) {
        sp->stream = mapBase + sp->ifOffset;
    } else {
        sp->owned = static_cast<uint8_t *>(
            _TIFFCheckMalloc(handle, uint32_t(length), 1, "for Old-style JPEG stream"));
        if (sp->owned == nullptr)
            return false;
        if (!_TIFFReadFileAt(handle, sp->ifOffset, sp->owned, int32_t(length))) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Read error on Old-style JPEG stream",
                         TIFFFileName(handle));
            return false;
        }
        sp->stream = sp->owned;
    }
    sp->streamSize = uint32_t(length);
    return true;
}

/* Reads the stream's header to check that it is the whole image, and
 * aligns YCbCrSubsampling with the stream's sampling. */
bool checkStream(TIFFHandle *handle, OJpegState *sp, const char *module)
{
    jpeg_decompress_struct *c = &sp->reader.cinfo;
    jpegMemorySource(c, &sp->reader.src, sp->stream, sp->streamSize);
    bool ok = jpegGuard(sp->reader.bridge, [&] { jpeg_read_header(c, TRUE); });
    const JpegDirValues d = jpegDirValues(handle);
    if (ok && (c->image_width != d.imageWidth || c->image_height < d.imageLength)) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Old-style JPEG stream of %ux%u does not hold the %lux%lu image",
                     TIFFFileName(handle), unsigned(c->image_width), unsigned(c->image_height),
                     (unsigned long)d.imageWidth, (unsigned long)d.imageLength);
        ok = false;
    }
    if (ok && d.photometric == PHOTOMETRIC_YCBCR && c->num_components == 3) {
        const int h = c->comp_info[0].h_samp_factor, v = c->comp_info[0].v_samp_factor;
        if (h != d.ycbcrSubsampling[0] || v != d.ycbcrSubsampling[1]) {
            TIFFWarningExt(TIFFClientdata(handle), module,
                           "%s: YCbCrSubsampling %u,%u differs from the JPEG stream's %d,%d; using "
                           "the stream's",
                           TIFFFileName(handle), unsigned(d.ycbcrSubsampling[0]),
                           unsigned(d.ycbcrSubsampling[1]), h, v);
            /* The stream's sampling is what was coded; the directory
             * does not count as set or changed by the correction. */
            _TIFFAdjustField(handle, TAG_YCBCR_SUBSAMPLING, h, v);
        }
    }
    jpeg_abort_decompress(c);
    return ok;
}

int OJPEGSetupDecode(TIFFHandle *handle)
{
    static const char module[] = "OJPEGSetupDecode";
    OJpegState *sp = ojpegState(handle);
    if (sp->stream != nullptr)
        return 1;
    uint16_t planar = 0;
    TIFFGetFieldDefaulted(handle, TAG_PLANAR_CONFIGURATION, &planar);
    if (TIFFIsTiled(handle) || planar == PLANAR_CONFIGURATION_SEPARATE) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Old-style JPEG is supported for contiguous strips only",
                     TIFFFileName(handle));
        return 0;
    }
    if (!jpegReaderCreate(handle, &sp->reader) || !loadStream(handle, sp, module) ||
        !checkStream(handle, sp, module)) {
        _TIFFfree(sp->owned);
        sp->owned = nullptr;
        sp->stream = nullptr;
        return 0;
    }
    return 1;
}

/* Positions the stream at the first row of the current strip. */
int OJPEGPreDecode(TIFFHandle *handle, uint16_t)
{
    static const char module[] = "OJPEGPreDecode";
    OJpegState *sp = ojpegState(handle);
    JpegLayout strip;
    if (!OJPEGSetupDecode(handle) || !jpegLayoutFor(handle, false, &strip, module))
        return 0;
    const JpegDirValues d = jpegDirValues(handle);
    const uint32_t stripsPerImage = _TIFFStripsPerImage(handle);
    const uint32_t perPlane = stripsPerImage != 0 ? stripsPerImage : 1;
    const uint32_t firstRow = (TIFFCurrentStrip(handle) % perPlane) * d.rowsPerStrip;
    if (strip.raw && firstRow % uint32_t(strip.v) != 0) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: RowsPerStrip is not a multiple of the subsampling", TIFFFileName(handle));
        return 0;
    }
    const uint32_t firstUnit = strip.raw ? firstRow / uint32_t(strip.v) : firstRow;
    JpegLayout image = strip;
    image.height = d.imageLength;
    JpegReader &r = sp->reader;
    uint32_t done = r.active ? jpegUnitCount(sp->image) - r.unitsLeft : 0;
    if (!r.active || done > firstUnit) {
        if (!jpegReaderStart(&r, image, sp->stream, sp->streamSize, module))
            return 0;
        sp->image = image;
        done = 0;
    }
    return jpegReaderSkip(&r, firstUnit - done, module) ? 1 : 0;
}

int OJPEGDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    OJpegState *sp = ojpegState(handle);
    if (count < 0 || !jpegReaderRead(&sp->reader, buffer, uint32_t(count), "OJPEGDecode")) {
        jpegReaderAbort(&sp->reader);
        return 0;
    }
    return 1;
}

int OJPEGSeekRow(TIFFHandle *handle, uint32_t rows)
{
    OJpegState *sp = ojpegState(handle);
    const JpegLayout &l = sp->image;
    const uint32_t units = l.raw ? rk::extra::howmany32(rows, uint32_t(l.v)) : rows;
    return jpegReaderSkip(&sp->reader, units, "OJPEGSeekRow") ? 1 : 0;
}

int OJPEGSetupEncode(TIFFHandle *handle)
{
    TIFFErrorExt(TIFFClientdata(handle), "OJPEGSetupEncode",
                 "%s: Old-style JPEG encoding is not supported; use JPEG (7)",
                 TIFFFileName(handle));
    return 0;
}

int OJPEGVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    OJpegState *sp = ojpegState(handle);
    uint16_t bit;
    if (tag == TAG_JPEG_INTERCHANGE_FORMAT) {
        sp->ifOffset = va_arg(args, uint32_t);
        bit = FIELDBIT_IF_OFFSET;
    } else if (tag == TAG_JPEG_INTERCHANGE_FORMAT_LENGTH) {
        sp->ifLength = va_arg(args, uint32_t);
        bit = FIELDBIT_IF_LENGTH;
    } else {
        return sp->tagParent.vsetfield(handle, tag, args);
    }
    _TIFFMarkFieldSet(handle, bit);
    return 1;
}

int OJPEGVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    OJpegState *sp = ojpegState(handle);
    if (tag == TAG_JPEG_INTERCHANGE_FORMAT)
        *va_arg(args, uint32_t *) = sp->ifOffset;
    else if (tag == TAG_JPEG_INTERCHANGE_FORMAT_LENGTH)
        *va_arg(args, uint32_t *) = sp->ifLength;
    else
        return sp->tagParent.vgetfield(handle, tag, args);
    return 1;
}

constexpr TagMethods ojpegHooks = {OJPEGVSetField, OJPEGVGetField, nullptr};

void OJPEGCleanup(TIFFHandle *handle)
{
    OJpegState *sp = ojpegState(handle);
    if (sp == nullptr)
        return;
    _TIFFUnchainTagMethods(handle, &ojpegHooks, &sp->tagParent);
    jpegReaderDestroy(&sp->reader);
    _TIFFfree(sp->owned);
    _TIFFFreeCodecState(handle);
    _TIFFSetDefaultCompressionState(handle);
}

CodecMethods ojpegMethods()
{
    CodecMethods m = _TIFFCodecMethodsTemplate();
    m.setupDecode = OJPEGSetupDecode;
    m.preDecode = OJPEGPreDecode;
    m.decodeRow = m.decodeStrip = m.decodeTile = OJPEGDecode;
    m.seekRow = OJPEGSeekRow;
    m.setupEncode = OJPEGSetupEncode;
    m.cleanupCodec = OJPEGCleanup;
    return m;
}

}  // namespace

int TIFFInitOJPEG(TIFFHandle *handle, int)
{
    static const char module[] = "TIFFInitOJPEG";
    if (!_TIFFMergeCodecFieldInfo(handle, ojpegFields,
                                  int(sizeof ojpegFields / sizeof ojpegFields[0]), module,
                                  "Old-style JPEG"))
        return 0;
    OJpegState *sp = static_cast<OJpegState *>(
        _TIFFCreateCodecState(handle, int32_t(sizeof(OJpegState)), module, "Old-style JPEG"));
    if (sp == nullptr)
        return 0;
    _TIFFChainTagMethods(handle, &ojpegHooks, &sp->tagParent);
    const CodecMethods methods = ojpegMethods();
    if (!_TIFFSetCodecMethods(handle, &methods)) {
        OJPEGCleanup(handle);
        return 0;
    }
    _TIFFSetCodecStatus(handle, 1, 0);
    /* The strips' own bytes are not what is decoded. */
    _TIFFSetCodecFlags(handle, CODEC_FLAG_NO_RAW_READ | CODEC_FLAG_NO_BITREVERSE, 1);
    return 1;
}
