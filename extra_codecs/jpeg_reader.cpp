/*
 * jpeg_reader.cpp - decoding one JPEG stream per strip or tile into the
 * caller's buffer, in units of the TIFF layout: a row of samples, or for
 * raw YCbCr a row of h x v blocks (h*v luma samples, then Cb and Cr).
 *
 * Raw YCbCr comes from libjpeg one iMCU row (8 block rows) at a time into
 * the component planes; units are packed from there.  A caller's count
 * that ends inside a unit is served from a scratch copy of the unit, so
 * no write ever passes the count.
 */
#include "jpeg_common.h"

namespace {

// Decodes one JPEG stream per strip or tile and hands it out in units. A reader is created once,
// may be given shared tables, and is then started for each stream; reads and skips both pull units
// through produceUnit, which counts unitsLeft down and finishes the stream after the last one. Raw
// YCbCr units are packed from planes that are refilled one chunk at a time, while other units come
// straight from libjpeg as rows. Starting a stream, or failing to start one, goes through
// jpegReaderAbort, which resets libjpeg and frees the buffers.
void releaseBuffers(JpegReader *r)
{
    _TIFFfree(r->scratch);
    _TIFFfree(r->planeData);
    // Cleared because jpegReaderAbort runs repeatedly, at each start and at destroy, and must not
    // free the same memory twice. The planes point into planeData, so they go with it.
    r->scratch = nullptr;
    r->planeData = nullptr;
    for (JSAMPARRAY &p : r->planes)
        p = nullptr;
}

/* One allocation for the row pointers and samples of the three planes. */
bool allocatePlanes(JpegReader *r, const char *module)
{
    jpeg_decompress_struct &c = r->cinfo;
    uint64_t total = 0;
    for (int i = 0; i < 3; i++) {
        const jpeg_component_info &comp = c.comp_info[i];
        // One iMCU row of a component: with v = 2 luma needs 16 rows and Cb and Cr 8 each.
        const uint64_t rows = uint64_t(comp.v_samp_factor) * DCTSIZE;
        total += rows * sizeof(JSAMPROW) + rows * comp.width_in_blocks * DCTSIZE;
    }
    TIFFHandle *handle = r->bridge.handle;
    // The limit is checked before the cast to int32_t, which could not hold a larger total.
    if (total > uint64_t(INT32_MAX) ||
        (r->planeData = static_cast<uint8_t *>(_TIFFmalloc(int32_t(total)))) == nullptr) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: No space for JPEG raw data buffer",
                     TIFFFileName(handle));
        return false;
    }
    uint8_t *p = r->planeData;
    for (int i = 0; i < 3; i++) {
        const jpeg_component_info &comp = c.comp_info[i];
        const uint32_t rows = uint32_t(comp.v_samp_factor) * DCTSIZE;
        const size_t cols = size_t(comp.width_in_blocks) * DCTSIZE;
        // Each plane is its row pointers followed by its samples. Row lengths are multiples of
        // DCTSIZE (8), so the next plane's pointers stay aligned.
        r->planes[i] = reinterpret_cast<JSAMPARRAY>(p);
        p += rows * sizeof(JSAMPROW);
        for (uint32_t row = 0; row < rows; row++, p += cols)
            r->planes[i][row] = p;
    }
    return true;
}

/* Packs block row k of the current chunk. */
void packBlockRow(const JpegReader *r, uint32_t k, uint8_t *out)
{
    const int h = r->layout.h, v = r->layout.v;
    const uint32_t blocks = rk::extra::howmany32(r->layout.width, uint32_t(h));
    // Block row k takes v luma rows from k*v and one row of each chroma plane. At 2,2 with k = 3
    // and b = 1 the output is luma row 6 columns 2 and 3, row 7 columns 2 and 3, then Cb and Cr
    // from row 3, column 1.
    JSAMPROW const *luma = r->planes[0] + size_t(k) * v;
    const JSAMPLE *cb = r->planes[1][k];
    const JSAMPLE *cr = r->planes[2][k];
    for (uint32_t b = 0; b < blocks; b++) {
        const size_t x = size_t(b) * h;
        for (int j = 0; j < v; j++)
            for (int i = 0; i < h; i++)
                *out++ = luma[j][x + i];
        *out++ = cb[b];
        *out++ = cr[b];
    }
}

/* After the last unit of a stream that holds no more rows, the rest of it
 * is read up to EOI: data that do not end where the rows end are damaged. */
bool finishStream(JpegReader *r)
{
    jpeg_decompress_struct *c = &r->cinfo;
    // A stream may be taller than its strip or tile. jpeg_finish_decompress raises an error while
    // rows are still unread, so the surplus is simply left.
    if (c->output_scanline < c->output_height)
        return true;
    return jpegGuard(r->bridge, [&] { jpeg_finish_decompress(c); });
}

bool produceUnit(JpegReader *r, uint8_t *out, const char *module)
{
    TIFFHandle *handle = r->bridge.handle;
    // Also keeps libjpeg from being called again once finishStream has ended the stream.
    if (r->unitsLeft == 0) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Read past the end of the JPEG strip or tile", TIFFFileName(handle));
        return false;
    }
    jpeg_decompress_struct *c = &r->cinfo;
    if (!r->layout.raw) {
        JSAMPROW row = out;
        JDIMENSION got = 0;
        if (!jpegGuard(r->bridge, [&] { got = jpeg_read_scanlines(c, &row, 1); }))
            return false;
        if (got != 1) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: JPEG stream ended early",
                         TIFFFileName(handle));
            return false;
        }
    } else {
        if (r->chunkUnits == 0) {
            JDIMENSION got = 0;
            // jpeg_read_raw_data delivers a whole iMCU row per call, so the request must cover v *
            // 8 lines.
            const JDIMENSION lines = JDIMENSION(r->layout.v) * DCTSIZE;
            if (!jpegGuard(r->bridge, [&] { got = jpeg_read_raw_data(c, r->planes, lines); }))
                return false;
            if (got != lines) {
                TIFFErrorExt(TIFFClientdata(handle), module, "%s: JPEG stream ended early",
                             TIFFFileName(handle));
                return false;
            }
            // One chunk serves 8 units. With 10 units in the strip, the second chunk supplies 2
            // and its other block rows are never packed.
            r->chunkUnits = DCTSIZE;
            r->chunkNext = 0;
        }
        packBlockRow(r, r->chunkNext++, out);
        r->chunkUnits--;
    }
    r->unitsLeft--;
    // The unit is already in out when the stream is finished, yet a damaged end still makes the
    // call fail.
    return r->unitsLeft != 0 || finishStream(r);
}

bool failStart(JpegReader *r, const char *module, const char *what)
{
    TIFFHandle *handle = r->bridge.handle;
    TIFFErrorExt(TIFFClientdata(handle), module, "%s: Improper JPEG %s", TIFFFileName(handle),
                 what);
    // Resets the reader, so the caller can return this result directly with nothing left to undo.
    jpegReaderAbort(r);
    return false;
}

/* The stream must describe the strip or tile it was stored for. */
bool checkHeader(JpegReader *r, const JpegLayout &l, const char *module)
{
    const jpeg_decompress_struct &c = r->cinfo;
    // The width must match because unitBytes is computed from the layout; extra rows are accepted,
    // since only unitsLeft units are read.
    if (c.image_width != l.width || c.image_height < l.height)
        return failStart(r, module, "strip/tile size");
    if (c.num_components != l.components)
        return failStart(r, module, "component count");
    if (c.data_precision != 8)
        return failStart(r, module, "data precision");
    // packBlockRow takes h*v luma samples and one of each chroma per block, so the stream must be
    // sampled exactly that way. Without raw output libjpeg upsamples itself and the factors do not
    // matter.
    if (l.raw &&
        (c.comp_info[0].h_samp_factor != l.h || c.comp_info[0].v_samp_factor != l.v ||
         c.comp_info[1].h_samp_factor != 1 || c.comp_info[1].v_samp_factor != 1 ||
         c.comp_info[2].h_samp_factor != 1 || c.comp_info[2].v_samp_factor != 1))
        return failStart(r, module, "sampling factors");
    return true;
}

}  // namespace

bool jpegReaderCreate(TIFFHandle *handle, JpegReader *reader)
{
    // Repeated calls do nothing. The flag must be false before the first call, so the reader has
    // to start out zeroed.
    if (reader->created)
        return true;
    // Needed before jpeg_create_decompress, which already reports its own failures through err.
    jpegInstallErrors(&reader->bridge, handle, reinterpret_cast<j_common_ptr>(&reader->cinfo));
    if (!jpegGuard(reader->bridge, [&] { jpeg_create_decompress(&reader->cinfo); }))
        return false;
    reader->created = true;
    return true;
}

void jpegReaderAbort(JpegReader *reader)
{
    // jpeg_abort_decompress drops the current image but keeps the object and its tables for the
    // next stream.
    if (reader->created && reader->active)
        jpeg_abort_decompress(&reader->cinfo);
    reader->active = false;
    releaseBuffers(reader);
}

void jpegReaderDestroy(JpegReader *reader)
{
    // The buffers come from _TIFFmalloc, not from libjpeg's pools, so destroying the libjpeg
    // object would not free them.
    jpegReaderAbort(reader);
    if (reader->created)
        jpeg_destroy_decompress(&reader->cinfo);
    reader->created = false;
}

bool jpegReaderTables(JpegReader *reader, const uint8_t *data, uint32_t size)
{
    jpeg_decompress_struct *c = &reader->cinfo;
    jpegMemorySource(c, &reader->src, data, size);
    // FALSE lets a stream without an image pass. The reader must have been created, and no stream
    // should be in progress, as the abort below would end it.
    const bool ok = jpegGuard(reader->bridge, [&] { jpeg_read_header(c, FALSE); });
    jpeg_abort_decompress(c); /* keeps the tables */
    return ok;
}

bool jpegReaderStart(JpegReader *reader, const JpegLayout &layout, const uint8_t *data,
                     uint32_t size, const char *module)
{
    jpegReaderAbort(reader);
    jpeg_decompress_struct *c = &reader->cinfo;
    jpegMemorySource(c, &reader->src, data, size);
    // Set before the header is read, so that jpegReaderAbort resets libjpeg if that or a later
    // step fails.
    reader->active = true;
    if (!jpegGuard(reader->bridge, [&] { jpeg_read_header(c, TRUE); })) {
        jpegReaderAbort(reader);
        return false;
    }
    if (!checkHeader(reader, layout, module))
        return false;
    // jpeg_read_header sets its own guess for the colour spaces and jpeg_start_decompress acts on
    // them, so they are replaced between the two calls.
    c->jpeg_color_space = layout.jpegSpace;
    c->out_color_space = layout.dataSpace;
    c->raw_data_out = layout.raw ? TRUE : FALSE;
    if (!jpegGuard(reader->bridge, [&] { jpeg_start_decompress(c); })) {
        jpegReaderAbort(reader);
        return false;
    }
    reader->layout = layout;
    reader->unitBytes = jpegUnitBytes(layout);
    reader->unitsLeft = jpegUnitCount(layout);
    reader->unitPos = 0;
    reader->chunkUnits = 0;
    reader->chunkNext = 0;
    TIFFHandle *handle = reader->bridge.handle;
    // output_components is known only after the start. A row with more components than the layout
    // would overrun the unit.
    if (c->output_components != layout.components && !layout.raw)
        return failStart(reader, module, "output component count");
    reader->scratch = static_cast<uint8_t *>(_TIFFmalloc(int32_t(reader->unitBytes)));
    if (reader->scratch == nullptr) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: No space for JPEG row buffer",
                     TIFFFileName(handle));
        jpegReaderAbort(reader);
        return false;
    }
    if (layout.raw && !allocatePlanes(reader, module)) {
        jpegReaderAbort(reader);
        return false;
    }
    return true;
}

bool jpegReaderRead(JpegReader *reader, uint8_t *buffer, uint32_t count, const char *module)
{
    if (!reader->active)
        return false;
    const uint32_t unit = reader->unitBytes;
    while (count > 0) {
        // A whole unit at a unit boundary is decoded straight into the caller's buffer, without
        // the copy.
        if (reader->unitPos == 0 && count >= unit) {
            if (!produceUnit(reader, buffer, module))
                return false;
            buffer += unit;
            count -= unit;
            continue;
        }
        // unitPos 0 means scratch holds nothing still to deliver, so a new unit is decoded;
        // otherwise the rest of the old one goes first.
        if (reader->unitPos == 0 && !produceUnit(reader, reader->scratch, module))
            return false;
        const uint32_t n = count < unit - reader->unitPos ? count : unit - reader->unitPos;
        memcpy(buffer, reader->scratch + reader->unitPos, n);
        buffer += n;
        count -= n;
        // Wraps to 0 when the unit is used up. With 54-byte units, a read of 100 takes 54 directly
        // and 46 from scratch; a next read of 8 brings 46 + 8 back to 0.
        reader->unitPos = (reader->unitPos + n) % unit;
    }
    return true;
}

bool jpegReaderSkip(JpegReader *reader, uint32_t units, const char *module)
{
    if (!reader->active)
        return false;
    reader->unitPos = 0; /* the rest of a partly delivered unit goes too */
    // Rows can only be reached in order, so skipped units are decoded into scratch and dropped. A
    // partly delivered unit is already off unitsLeft and not part of the count: after some bytes
    // of unit 0, skipping 2 continues at unit 3.
    for (uint32_t i = 0; i < units; i++)
        if (!produceUnit(reader, reader->scratch, module))
            return false;
    return true;
}
