/*
 * jpeg_common.cpp - the libjpeg error bridge, the in-memory source and the
 * layout of a strip or tile, shared by the JPEG and Old-style JPEG codecs
 * (see jpeg_common.h for the error and warning policy).
 */
#include "jpeg_common.h"

#include <jerror.h>

namespace {

// Carries libjpeg's errors and warnings into the TIFF message calls, feeds libjpeg from memory,
// and works out how the current strip or tile is coded. jpegInstallErrors points cinfo->err at a
// bridge; a fatal error is reported and then jumps back to the jpegGuard that made the call. The
// source holds the whole stream from the start, so refilling or skipping past its end is a fatal
// error too. jpegLayoutFor reads the directory values, checks size, sample count and subsampling,
// and fills a JpegLayout from which unit size and unit count are derived.
JpegErrorBridge *bridgeOf(j_common_ptr cinfo)
{
    // err holds the address of pub, the bridge's first member, so the same address is that of the
    // bridge.
    return reinterpret_cast<JpegErrorBridge *>(cinfo->err);
}

void reportJpeg(j_common_ptr cinfo, bool error)
{
    // format_message writes up to JMSG_LENGTH_MAX characters, so the buffer must not be smaller.
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    TIFFHandle *handle = bridgeOf(cinfo)->handle;
    if (error)
        TIFFErrorExt(TIFFClientdata(handle), "JPEGLib", "%s: %s", TIFFFileName(handle), text);
    else
        TIFFWarningExt(TIFFClientdata(handle), "JPEGLib", "%s: %s", TIFFFileName(handle), text);
}

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo)
{
    reportJpeg(cinfo, true);
    // The 1 comes back from setjmp in jpegGuard, which then returns false. A guard must still be
    // on the stack here, or the jump has no valid target.
    longjmp(bridgeOf(cinfo)->jump, 1);
}

/* level < 0 is a warning; trace messages (level >= 0) are dropped. */
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (cinfo->is_decompressor)
        jpegErrorExit(cinfo); /* damaged data: no guessed pixels */
    // Only a compressor gets this far: its warning is reported and the work goes on.
    reportJpeg(cinfo, false);
}

// libjpeg's default would print to stderr; messages go through reportJpeg instead.
void jpegOutputMessage(j_common_ptr) {}

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

/* All bytes were in memory from the start: asking for more means the
 * stream is truncated. */
boolean sourceFill(j_decompress_ptr cinfo)
{
    // Leaves through error_exit and does not come back; the return only satisfies the signature.
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void sourceSkip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr *src = cinfo->src;
    if (count <= 0)
        return;
    // count is positive here, so the cast keeps its value. The check comes before the pointer
    // moves, which keeps it inside the data.
    if (size_t(count) > src->bytes_in_buffer)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

bool validFactor(uint16_t f) { return f == 1 || f == 2 || f == 4; }

/* Width and height of the current strip or tile. */
bool segmentSize(TIFFHandle *handle, const JpegDirValues &d, uint32_t *width, uint32_t *height,
                 const char *module)
{
    if (TIFFIsTiled(handle)) {
        *width = d.tileWidth;
        *height = d.tileLength;
    } else {
        const uint32_t stripsPerImage = _TIFFStripsPerImage(handle);
        // Keeps the modulo below from dividing by zero when there are no strips.
        const uint32_t perPlane = stripsPerImage != 0 ? stripsPerImage : 1;
        const uint32_t strip = TIFFCurrentStrip(handle);
        // With separate planes the strips of one plane follow those of another, so the modulo
        // gives the place within the plane: with 4 strips per plane, strip 5 is number 1 of the
        // second plane. The product is 64-bit because rowsPerStrip can be close to 2^32.
        const uint64_t first = uint64_t(strip % perPlane) * d.rowsPerStrip;
        if (first >= d.imageLength) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Strip %lu lies outside the image",
                         TIFFFileName(handle), (unsigned long)strip);
            return false;
        }
        // The last strip may be short: 100 rows at 32 per strip leave strip 3 starting at row 96
        // with a height of 4.
        const uint32_t left = d.imageLength - uint32_t(first);
        *width = d.imageWidth;
        *height = d.rowsPerStrip < left ? d.rowsPerStrip : left;
    }
    if (*width == 0 || *height == 0 || *width > JPEG_MAX_DIMENSION ||
        *height > JPEG_MAX_DIMENSION) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Strip or tile size %lux%lu not supported by JPEG", TIFFFileName(handle),
                     (unsigned long)*width, (unsigned long)*height);
        return false;
    }
    return true;
}

/* Colour spaces of a strip or tile that is not YCbCr. */
void plainSpaces(const JpegDirValues &d, int components, JpegLayout *layout)
{
    J_COLOR_SPACE space = JCS_UNKNOWN;
    if (components == 1)
        space = JCS_GRAYSCALE;
    else if (components == 3 && d.photometric == PHOTOMETRIC_RGB)
        space = JCS_RGB;
    else if (components == 4 && d.photometric == PHOTOMETRIC_SEPARATED)
        space = JCS_CMYK;
    // The same space on both sides asks libjpeg for no colour conversion.
    layout->jpegSpace = layout->dataSpace = space;
}

}  // namespace

JpegDirValues jpegDirValues(TIFFHandle *handle)
{
    // Zeroed first, so a value that a call below leaves unset reads as 0.
    JpegDirValues d{};
    TIFFGetField(handle, TAG_IMAGE_WIDTH, &d.imageWidth);
    TIFFGetField(handle, TAG_IMAGE_LENGTH, &d.imageLength);
    TIFFGetField(handle, TAG_TILE_WIDTH, &d.tileWidth);
    TIFFGetField(handle, TAG_TILE_LENGTH, &d.tileLength);
    TIFFGetField(handle, TAG_PHOTOMETRIC_INTERPRETATION, &d.photometric);
    TIFFGetFieldDefaulted(handle, TAG_ROWS_PER_STRIP, &d.rowsPerStrip);
    TIFFGetFieldDefaulted(handle, TAG_BITS_PER_SAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(handle, TAG_SAMPLES_PER_PIXEL, &d.samplesPerPixel);
    TIFFGetFieldDefaulted(handle, TAG_PLANAR_CONFIGURATION, &d.planarConfig);
    TIFFGetFieldDefaulted(handle, TAG_YCBCR_SUBSAMPLING, &d.ycbcrSubsampling[0],
                          &d.ycbcrSubsampling[1]);
    return d;
}

void jpegInstallErrors(JpegErrorBridge *bridge, TIFFHandle *handle, j_common_ptr cinfo)
{
    // Must come first: jpeg_std_error fills all of pub with defaults, and its default error_exit
    // ends the process.
    cinfo->err = jpeg_std_error(&bridge->pub);
    bridge->pub.error_exit = jpegErrorExit;
    bridge->pub.emit_message = jpegEmitMessage;
    bridge->pub.output_message = jpegOutputMessage;
    bridge->handle = handle;
}

void jpegMemorySource(j_decompress_ptr cinfo, jpeg_source_mgr *src, const uint8_t *data,
                      uint32_t size)
{
    src->init_source = sourceInit;
    src->fill_input_buffer = sourceFill;
    src->skip_input_data = sourceSkip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = sourceTerm;
    // The data are not copied, so they must stay in place until decoding ends.
    src->next_input_byte = data;
    src->bytes_in_buffer = size;
    cinfo->src = src;
}

uint32_t jpegCheckedProduct(uint32_t a, uint32_t b)
{
    // 64 bits hold any product of two 32-bit values: 65535 x 32769 gives 2147516415, which is over
    // INT32_MAX and returns 0. A zero operand gives 0 as well, so callers must rule that out
    // first.
    const uint64_t p = uint64_t(a) * b;
    return p <= uint64_t(INT32_MAX) ? uint32_t(p) : 0;
}

bool jpegLayoutFor(TIFFHandle *handle, bool upsample, JpegLayout *layout, const char *module)
{
    const JpegDirValues d = jpegDirValues(handle);
    // Built in a local copy, so *layout stays untouched when a check fails.
    JpegLayout l{};
    l.h = l.v = 1;
    if (d.bitsPerSample != 8) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: JPEG supports only 8-bit samples, not %u",
                     TIFFFileName(handle), unsigned(d.bitsPerSample));
        return false;
    }
    if (!segmentSize(handle, d, &l.width, &l.height, module))
        return false;
    const bool contig = d.planarConfig != PLANAR_CONFIGURATION_SEPARATE;
    // With separate planes each stream holds one component.
    l.components = contig ? d.samplesPerPixel : 1;
    if (l.components < 1 || l.components > MAX_COMPONENTS) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: JPEG cannot hold %d samples per pixel",
                     TIFFFileName(handle), l.components);
        return false;
    }
    if (d.photometric != PHOTOMETRIC_YCBCR) {
        plainSpaces(d, l.components, &l);
    } else {
        const uint16_t h = d.ycbcrSubsampling[0], v = d.ycbcrSubsampling[1];
        if (!validFactor(h) || !validFactor(v)) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Invalid YCbCr subsampling %u,%u",
                         TIFFFileName(handle), unsigned(h), unsigned(v));
            return false;
        }
        if (!contig || l.components != 3) {
            // A lone plane, or a sample count other than 3, cannot form YCbCr blocks, so only 1,1
            // is accepted and the samples pass unconverted.
            if (h * v != 1) {
                TIFFErrorExt(TIFFClientdata(handle), module,
                             "%s: JPEG with subsampled YCbCr needs 3 contiguous samples",
                             TIFFFileName(handle));
                return false;
            }
            plainSpaces(d, l.components, &l);
        } else {
            l.jpegSpace = JCS_YCbCr;
            l.dataSpace = upsample ? JCS_RGB : JCS_YCbCr;
            // With 1,1 there is nothing to pack and ordinary rows serve; with upsample libjpeg
            // delivers full-size RGB rows.
            l.raw = !upsample && h * v != 1;
            l.h = h;
            l.v = v;
        }
    }
    // Width and components are nonzero by now, so 0 can only mean too large.
    if (jpegUnitBytes(l) == 0) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: Integer overflow in JPEG row size",
                     TIFFFileName(handle));
        return false;
    }
    *layout = l;
    return true;
}

uint32_t jpegUnitBytes(const JpegLayout &layout)
{
    if (!layout.raw)
        return jpegCheckedProduct(layout.width, uint32_t(layout.components));
    // A block holds h*v luma samples plus one Cb and one Cr, and a partial block at the right edge
    // counts as whole: width 17 at 2,2 gives 9 blocks of 6 bytes, 54 in all.
    const uint32_t blocks = rk::extra::howmany32(layout.width, uint32_t(layout.h));
    return jpegCheckedProduct(blocks, uint32_t(layout.h * layout.v + 2));
}

uint32_t jpegUnitCount(const JpegLayout &layout)
{
    // Raw units are block rows: 35 rows with v = 2 make 18 units.
    return layout.raw ? rk::extra::howmany32(layout.height, uint32_t(layout.v)) : layout.height;
}
