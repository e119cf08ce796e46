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
#include "extra_codecs/jpeg_common.h"

namespace {

constexpr uint16_t FIELDBIT_IF_OFFSET = FIELDBIT_CODEC;
constexpr uint16_t FIELDBIT_IF_LENGTH = FIELDBIT_CODEC + 1;

const FieldInfo ojpegFields[] = {
    {TAG_JPEG_INTERCHANGE_FORMAT, 1, 1, LONG, FIELDBIT_IF_OFFSET, 1, 0,
     const_cast<char *>("JPEGInterchangeFormat")},
    {TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, 1, 1, LONG, FIELDBIT_IF_LENGTH, 1, 0,
     const_cast<char *>("JPEGInterchangeFormatLength")},
};

struct OJpegState {
    JpegReader reader;
    uint32_t ifOffset;
    uint32_t ifLength;
    const uint8_t *stream; /* into the mapping, or `owned` */
    uint8_t *owned;
    uint32_t streamSize;
    JpegLayout image; /* the whole stream */
    VSetFieldHook vsetParent;
    VGetFieldHook vgetParent;
};

inline OJpegState *ojpegState(TIFFHandle *handle)
{
    return static_cast<OJpegState *>(handle->codecState);
}

uint32_t fileSize(TIFFHandle *handle)
{
    if ((handle->flags & HF_MEMMAPPED) != 0 && handle->mapBase != nullptr)
        return handle->mapSize;
    return handle->sizeProc != nullptr ? handle->sizeProc(handle->clientData) : 0;
}

/* Finds the interchange stream and brings it into memory. */
bool loadStream(TIFFHandle *handle, OJpegState *sp, const char *module)
{
    if (!fieldIsSet(handle, FIELDBIT_IF_OFFSET)) {
        TIFFErrorExt(handle->clientData, module,
                     "%s: Old-style JPEG without a JPEG interchange stream (JPEGInterchangeFormat) "
                     "is not supported",
                     handle->fileName);
        return false;
    }
    const uint32_t size = fileSize(handle);
    if (sp->ifOffset >= size) {
        TIFFErrorExt(handle->clientData, module,
                     "%s: JPEGInterchangeFormat %lu lies outside the file", handle->fileName,
                     (unsigned long)sp->ifOffset);
        return false;
    }
    uint32_t length = size - sp->ifOffset;
    if (fieldIsSet(handle, FIELDBIT_IF_LENGTH) && sp->ifLength != 0 && sp->ifLength < length)
        length = sp->ifLength;
    if ((handle->flags & HF_MEMMAPPED) != 0 && handle->mapBase != nullptr) {
        sp->stream = handle->mapBase + sp->ifOffset;
    } else {
        sp->owned = static_cast<uint8_t *>(
            _TIFFCheckMalloc(handle, length, 1, "for Old-style JPEG stream"));
        if (sp->owned == nullptr)
            return false;
        if (handle->seekProc(handle->clientData, sp->ifOffset, SEEK_SET) != sp->ifOffset ||
            handle->readProc(handle->clientData, sp->owned, int32_t(length)) != int32_t(length)) {
            TIFFErrorExt(handle->clientData, module, "%s: Read error on Old-style JPEG stream",
                         handle->fileName);
            return false;
        }
        sp->stream = sp->owned;
    }
    sp->streamSize = length;
    return true;
}

/* Reads the stream's header to check that it is the whole image, and
 * aligns YCbCrSubsampling with the stream's sampling. */
bool checkStream(TIFFHandle *handle, OJpegState *sp, const char *module)
{
    jpeg_decompress_struct *c = &sp->reader.cinfo;
    jpegMemorySource(c, &sp->reader.src, sp->stream, sp->streamSize);
    bool ok = jpegGuard(sp->reader.bridge, [&] { jpeg_read_header(c, TRUE); });
    if (ok &&
        (c->image_width != handle->dir.imageWidth || c->image_height < handle->dir.imageLength)) {
        TIFFErrorExt(handle->clientData, module,
                     "%s: Old-style JPEG stream of %ux%u does not hold the %lux%lu image",
                     handle->fileName, unsigned(c->image_width), unsigned(c->image_height),
                     (unsigned long)handle->dir.imageWidth, (unsigned long)handle->dir.imageLength);
        ok = false;
    }
    DirValues &d = handle->dir;
    if (ok && d.photometric == PHOTOMETRIC_YCBCR && c->num_components == 3) {
        const int h = c->comp_info[0].h_samp_factor, v = c->comp_info[0].v_samp_factor;
        if (h != d.ycbcrSubsampling[0] || v != d.ycbcrSubsampling[1]) {
            TIFFWarningExt(handle->clientData, module,
                           "%s: YCbCrSubsampling %u,%u differs from the JPEG stream's %d,%d; using "
                           "the stream's",
                           handle->fileName, unsigned(d.ycbcrSubsampling[0]),
                           unsigned(d.ycbcrSubsampling[1]), h, v);
            d.ycbcrSubsampling[0] = uint16_t(h);
            d.ycbcrSubsampling[1] = uint16_t(v);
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
    if (isTiled(handle) || handle->dir.planarConfig == PLANAR_CONFIGURATION_SEPARATE) {
        TIFFErrorExt(handle->clientData, module,
                     "%s: Old-style JPEG is supported for contiguous strips only",
                     handle->fileName);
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
    const DirValues &d = handle->dir;
    const uint32_t perPlane = d.stripsPerImage != 0 ? d.stripsPerImage : 1;
    const uint32_t firstRow = (handle->curStrip % perPlane) * d.rowsPerStrip;
    if (strip.raw && firstRow % uint32_t(strip.v) != 0) {
        TIFFErrorExt(handle->clientData, module,
                     "%s: RowsPerStrip is not a multiple of the subsampling", handle->fileName);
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
    const uint32_t units = l.raw ? howmany32(rows, uint32_t(l.v)) : rows;
    return jpegReaderSkip(&sp->reader, units, "OJPEGSeekRow") ? 1 : 0;
}

int OJPEGSetupEncode(TIFFHandle *handle)
{
    TIFFErrorExt(handle->clientData, "OJPEGSetupEncode",
                 "%s: Old-style JPEG encoding is not supported; use JPEG (7)", handle->fileName);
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
        return sp->vsetParent(handle, tag, args);
    }
    setFieldBit(handle, bit);
    handle->flags |= HF_DIR_DIRTY;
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
        return sp->vgetParent(handle, tag, args);
    return 1;
}

void OJPEGCleanup(TIFFHandle *handle)
{
    OJpegState *sp = ojpegState(handle);
    if (sp == nullptr)
        return;
    handle->tagMethods.vsetfield = sp->vsetParent;
    handle->tagMethods.vgetfield = sp->vgetParent;
    jpegReaderDestroy(&sp->reader);
    _TIFFfree(sp->owned);
    _TIFFfree(sp);
    handle->codecState = nullptr;
    _TIFFSetDefaultCompressionState(handle);
}

}  // namespace

int TIFFInitOJPEG(TIFFHandle *handle, int)
{
    static const char module[] = "TIFFInitOJPEG";
    if (!_TIFFMergeFieldInfo(handle, ojpegFields,
                             int(sizeof ojpegFields / sizeof ojpegFields[0]))) {
        TIFFErrorExt(handle->clientData, module,
                     "Merging Old-style JPEG codec-specific tags failed");
        return 0;
    }
    OJpegState *sp = static_cast<OJpegState *>(_TIFFmalloc(int32_t(sizeof(OJpegState))));
    if (sp == nullptr) {
        TIFFErrorExt(handle->clientData, module, "%s: No space for Old-style JPEG state block",
                     handle->fileName);
        return 0;
    }
    _TIFFmemset(sp, 0, int32_t(sizeof(OJpegState)));
    handle->codecState = sp;
    sp->vsetParent = handle->tagMethods.vsetfield;
    sp->vgetParent = handle->tagMethods.vgetfield;
    handle->tagMethods.vsetfield = OJPEGVSetField;
    handle->tagMethods.vgetfield = OJPEGVGetField;

    handle->setupDecode = OJPEGSetupDecode;
    handle->preDecode = OJPEGPreDecode;
    handle->decodeRow = OJPEGDecode;
    handle->decodeStrip = OJPEGDecode;
    handle->decodeTile = OJPEGDecode;
    handle->seekRow = OJPEGSeekRow;
    handle->setupEncode = OJPEGSetupEncode;
    handle->cleanupCodec = OJPEGCleanup;
    handle->encodeStatus = 0;
    /* The strips' own bytes are not what is decoded. */
    handle->flags |= HF_NO_RAW_READ | HF_NO_BITREVERSE;
    return 1;
}
