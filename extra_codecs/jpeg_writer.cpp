/*
 * jpeg_writer.cpp - the JPEG encoder side: configuration, the tables-only
 * stream, and one abbreviated stream per strip or tile written into the
 * raw buffer.  Raw YCbCr blocks are unpacked into the component planes and
 * handed to libjpeg one iMCU row at a time; the planes' padding columns and
 * rows repeat the last real sample, so edge blocks code without ringing.
 */
#include "jpeg_writer.h"

#include <jerror.h>

namespace {

// Lets libjpeg callbacks, which receive only cinfo, find the handle. The cast holds only while the
// libjpeg error manager sits at the very start of JpegErrorBridge.
TIFFHandle *handleOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpegErrorBridge *>(cinfo->err)->handle;
}

/* ---- destination: the handle's raw buffer ---- */

void rawDestInit(j_compress_ptr cinfo)
{
    // The stream starts behind bytes the raw buffer already holds: with a size of 8192 and 100
    // held, libjpeg gets 8092 free bytes.
    TIFFHandle *handle = handleOf(cinfo);
    int32_t size = 0, held = 0;
    _TIFFRawBuffer(handle, &size);
    cinfo->dest->next_output_byte = _TIFFRawCursor(handle, &held);
    cinfo->dest->free_in_buffer = size_t(size - held);
}

// libjpeg calls this when the buffer is full, and its contract is to write out the whole buffer
// whatever next_output_byte says. That is why the cursor is set to the very end before the flush.
// Writing then restarts at the front.
boolean rawDestEmpty(j_compress_ptr cinfo)
{
    TIFFHandle *handle = handleOf(cinfo);
    int32_t size = 0;
    uint8_t *data = _TIFFRawBuffer(handle, &size);
    _TIFFSetRawCursor(handle, data + size, size);
    // A callback cannot return an error to our code, so a failed flush jumps back to the enclosing
    // jpegGuard.
    if (!TIFFFlushData1(handle)) /* reported by the flush */
        longjmp(reinterpret_cast<JpegErrorBridge *>(cinfo->err)->jump, 1);
    cinfo->dest->next_output_byte = data;
    cinfo->dest->free_in_buffer = size_t(size);
    return TRUE;
}

// Runs from jpeg_finish_compress and publishes how far the last, partly filled buffer got. Nothing
// is flushed here.
void rawDestTerm(j_compress_ptr cinfo)
{
    TIFFHandle *handle = handleOf(cinfo);
    uint8_t *cursor = cinfo->dest->next_output_byte;
    _TIFFSetRawCursor(handle, cursor, int32_t(cursor - _TIFFRawBuffer(handle, nullptr)));
}

/* ---- destination: a growing memory block for the tables ---- */

struct TablesDest {
    jpeg_destination_mgr pub; /* must stay first */
    uint8_t *data;
    uint32_t capacity;
};

constexpr uint32_t kTablesStart = 2048;

void tablesInit(j_compress_ptr cinfo)
{
    TablesDest *d = reinterpret_cast<TablesDest *>(cinfo->dest);
    d->pub.next_output_byte = d->data;
    d->pub.free_in_buffer = d->capacity;
}

boolean tablesEmpty(j_compress_ptr cinfo)
{
    TablesDest *d = reinterpret_cast<TablesDest *>(cinfo->dest);
    // The bound keeps the doubled size within int32_t. If growing fails, d->data still names the
    // old block, which jpegWriterTables frees once the error has unwound.
    uint8_t *grown = d->capacity <= uint32_t(INT32_MAX) / 2
        ? static_cast<uint8_t *>(_TIFFrealloc(d->data, int32_t(d->capacity * 2)))
        : nullptr;
    if (grown == nullptr)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->data = grown;
    // The old capacity is also the count of bytes written, so it must be used before it is
    // doubled: growing from 2048 to 4096 resumes at offset 2048 with 2048 free.
    d->pub.next_output_byte = grown + d->capacity;
    d->pub.free_in_buffer = d->capacity;
    d->capacity *= 2;
    return TRUE;
}

// Nothing to flush: jpegWriterTables works out the size from next_output_byte.
void tablesTerm(j_compress_ptr) {}

/* ---- raw YCbCr planes ---- */

bool allocatePlanes(JpegWriter *w, const char *module)
{
    jpeg_compress_struct &c = w->cinfo;
    uint64_t total = 0;
    for (int i = 0; i < 3; i++) {
        // One block holds row pointers and samples of all three components. With 2x2 sampling, a
        // width of 100 and 8-byte pointers, luma takes 16 rows of 8 + 104 bytes and each chroma
        // plane 8 rows of 8 + 56, or 2816 in total. The sum is 64-bit so that the limit check
        // below sees the true size.
        const uint64_t rows = uint64_t(c.comp_info[i].v_samp_factor) * DCTSIZE;
        total += rows * sizeof(JSAMPROW) + rows * c.comp_info[i].width_in_blocks * DCTSIZE;
    }
    TIFFHandle *handle = w->bridge.handle;
    if (total > uint64_t(INT32_MAX) ||
        (w->planeData = static_cast<uint8_t *>(_TIFFmalloc(int32_t(total)))) == nullptr) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: No space for JPEG raw data buffer",
                     TIFFFileName(handle));
        return false;
    }
    uint8_t *p = w->planeData;
    for (int i = 0; i < 3; i++) {
        const uint32_t rows = uint32_t(c.comp_info[i].v_samp_factor) * DCTSIZE;
        const size_t cols = size_t(c.comp_info[i].width_in_blocks) * DCTSIZE;
        // Each component's row pointers come directly before its samples. Sample rows are
        // multiples of DCTSIZE long, which keeps the next pointer table aligned.
        w->planes[i] = reinterpret_cast<JSAMPARRAY>(p);
        p += rows * sizeof(JSAMPROW);
        for (uint32_t row = 0; row < rows; row++, p += cols)
            w->planes[i][row] = p;
    }
    return true;
}

size_t planeColumns(const JpegWriter *w, int component)
{
    return size_t(w->cinfo.comp_info[component].width_in_blocks) * DCTSIZE;
}

void padRow(JSAMPROW row, size_t used, size_t columns)
{
    if (used > 0 && used < columns)
        memset(row + used, row[used - 1], columns - used);
}

/* Unpacks one row of blocks into block row k of the chunk. */
void unpackBlockRow(JpegWriter *w, uint32_t k, const uint8_t *in)
{
    const int h = w->layout.h, v = w->layout.v;
    // A partial block at the right edge counts as a whole one: a width of 101 with h = 2 gives 51
    // blocks.
    const uint32_t blocks = rk::extra::howmany32(w->layout.width, uint32_t(h));
    // A block row covers v luma rows but one row of each chroma plane: k = 3 with v = 2 fills luma
    // rows 6 and 7 and chroma row 3.
    JSAMPROW *luma = w->planes[0] + size_t(k) * v;
    JSAMPROW cb = w->planes[1][k], cr = w->planes[2][k];
    for (uint32_t b = 0; b < blocks; b++) {
        const size_t x = size_t(b) * h;
        // A packed block is its h * v luma samples row by row, then one Cb and one Cr, so 2x2
        // sampling uses six bytes.
        for (int j = 0; j < v; j++)
            for (int i = 0; i < h; i++)
                luma[j][x + i] = *in++;
        cb[b] = *in++;
        cr[b] = *in++;
    }
    for (int j = 0; j < v; j++)
        padRow(luma[j], size_t(blocks) * h, planeColumns(w, 0));
    padRow(cb, blocks, planeColumns(w, 1));
    padRow(cr, blocks, planeColumns(w, 2));
}

bool writeChunk(JpegWriter *w)
{
    // libjpeg takes raw data only as full iMCU rows, so a short last chunk is filled downwards.
    // With 5 block rows and v = 2, luma row 9 is copied to rows 10-15 and chroma row 4 to rows
    // 5-7.
    if (w->chunkFill < DCTSIZE && w->chunkFill > 0) {
        const size_t lumaLast = size_t(w->chunkFill) * w->layout.v - 1;
        for (size_t r = lumaLast + 1; r < size_t(w->layout.v) * DCTSIZE; r++)
            memcpy(w->planes[0][r], w->planes[0][lumaLast], planeColumns(w, 0));
        for (int c = 1; c < 3; c++)
            for (uint32_t r = w->chunkFill; r < DCTSIZE; r++)
                memcpy(w->planes[c][r], w->planes[c][w->chunkFill - 1], planeColumns(w, c));
    }
    w->chunkFill = 0;
    jpeg_compress_struct *c = &w->cinfo;
    // The count is in luma rows, 16 for v = 2, though each chroma plane supplies only 8.
    const JDIMENSION lines = JDIMENSION(w->layout.v) * DCTSIZE;
    return jpegGuard(w->bridge, [&] { jpeg_write_raw_data(c, w->planes, lines); });
}

bool writeUnit(JpegWriter *w, const uint8_t *unit)
{
    if (w->layout.raw) {
        unpackBlockRow(w, w->chunkFill++, unit);
        // Until the eighth block row arrives nothing is encoded, so an encoding error can surface
        // several units after the data that caused it, or only in jpegWriterFinish.
        return w->chunkFill < DCTSIZE || writeChunk(w);
    }
    JSAMPROW row = const_cast<JSAMPROW>(unit); /* libjpeg only reads it */
    jpeg_compress_struct *c = &w->cinfo;
    return jpegGuard(w->bridge, [&] { jpeg_write_scanlines(c, &row, 1); });
}

}  // namespace

bool jpegWriterCreate(TIFFHandle *handle, JpegWriter *writer)
{
    if (writer->created)
        return true;
    // Must come first, since jpeg_create_compress can already raise errors; it keeps the err
    // pointer when it clears the struct.
    jpegInstallErrors(&writer->bridge, handle, reinterpret_cast<j_common_ptr>(&writer->cinfo));
    if (!jpegGuard(writer->bridge, [&] { jpeg_create_compress(&writer->cinfo); }))
        return false;
    writer->dest.init_destination = rawDestInit;
    writer->dest.empty_output_buffer = rawDestEmpty;
    writer->dest.term_destination = rawDestTerm;
    writer->created = true;
    return true;
}

void jpegWriterAbort(JpegWriter *writer)
{
    // Aborting drops the stream but keeps the parameters and tables, so jpegWriterStart can follow
    // without a new configuration.
    if (writer->created && writer->active)
        jpeg_abort_compress(&writer->cinfo);
    writer->active = false;
    _TIFFfree(writer->planeData);
    writer->planeData = nullptr;
    for (JSAMPARRAY &p : writer->planes)
        p = nullptr;
}

void jpegWriterDestroy(JpegWriter *writer)
{
    jpegWriterAbort(writer);
    if (writer->created)
        jpeg_destroy_compress(&writer->cinfo);
    writer->created = false;
}

bool jpegWriterConfigure(JpegWriter *writer, const JpegLayout &layout, int quality)
{
    jpeg_compress_struct *c = &writer->cinfo;
    // jpeg_set_defaults reads the input colour space, so these fields go first.
    c->in_color_space = layout.dataSpace;
    c->input_components = layout.components;
    return jpegGuard(writer->bridge, [&] {
        jpeg_set_defaults(c);
        jpeg_set_colorspace(c, layout.jpegSpace);
        // jpeg_set_colorspace puts its own 2x2 sampling on YCbCr, so the layout's factors must be
        // stored after it.
        if (layout.jpegSpace == JCS_YCbCr) {
            c->comp_info[0].h_samp_factor = layout.h;
            c->comp_info[0].v_samp_factor = layout.v;
            for (int i = 1; i < 3; i++)
                c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
        }
        jpeg_set_quality(c, quality, TRUE);
        c->write_JFIF_header = FALSE;
        // jpeg_set_defaults resets this flag, so it is set afterwards.
        c->raw_data_in = layout.raw ? TRUE : FALSE;
    });
}

bool jpegWriterTables(JpegWriter *writer, uint8_t **data, uint32_t *size)
{
    jpeg_compress_struct *c = &writer->cinfo;
    TablesDest dest{};
    dest.pub.init_destination = tablesInit;
    dest.pub.empty_output_buffer = tablesEmpty;
    dest.pub.term_destination = tablesTerm;
    dest.capacity = kTablesStart;
    dest.data = static_cast<uint8_t *>(_TIFFmalloc(int32_t(kTablesStart)));
    TIFFHandle *handle = writer->bridge.handle;
    if (dest.data == nullptr) {
        TIFFErrorExt(TIFFClientdata(handle), "JPEGSetupEncode", "%s: No space for JPEGTables",
                     TIFFFileName(handle));
        return false;
    }
    c->dest = &dest.pub;
    const bool ok = jpegGuard(writer->bridge, [&] {
        // Marks every table as unsent, so that all are written; writing them marks them as sent,
        // which keeps them out of the later streams.
        jpeg_suppress_tables(c, FALSE);
        jpeg_write_tables(c);
    });
    // dest lives on this stack frame, so the raw buffer destination is restored on success and
    // failure alike.
    c->dest = &writer->dest;
    if (!ok) {
        _TIFFfree(dest.data);
        return false;
    }
    *data = dest.data;
    *size = uint32_t(dest.pub.next_output_byte - dest.data);
    return true;
}

bool jpegWriterStart(JpegWriter *writer, const JpegLayout &layout, const char *module)
{
    jpegWriterAbort(writer);
    jpeg_compress_struct *c = &writer->cinfo;
    c->dest = &writer->dest;
    c->image_width = layout.width;
    c->image_height = layout.height;
    writer->layout = layout;
    writer->unitBytes = jpegUnitBytes(layout);
    writer->unitsLeft = jpegUnitCount(layout);
    writer->chunkFill = 0;
    // Set before the start, so that a failure there makes jpegWriterAbort reset libjpeg too.
    writer->active = true;
    /* Tables already sent stay out of the stream: it is abbreviated. */
    if (!jpegGuard(writer->bridge, [&] { jpeg_start_compress(c, FALSE); })) {
        jpegWriterAbort(writer);
        return false;
    }
    // Must follow jpeg_start_compress, which computes the width_in_blocks that sizes the planes.
    if (layout.raw && !allocatePlanes(writer, module)) {
        jpegWriterAbort(writer);
        return false;
    }
    return true;
}

bool jpegWriterWrite(JpegWriter *writer, const uint8_t *data, uint32_t count, const char *module)
{
    TIFFHandle *handle = writer->bridge.handle;
    if (!writer->active)
        return false;
    const uint32_t unit = writer->unitBytes;
    if (count % unit != 0)
        TIFFWarningExt(TIFFClientdata(handle), module, "%s: fractional scanline discarded",
                       TIFFFileName(handle));
    // Only whole units are coded: 650 bytes with a unit of 300 give two, and the last 50 are
    // dropped.
    for (uint32_t units = count / unit; units > 0; units--, data += unit) {
        if (writer->unitsLeft == 0) {
            TIFFErrorExt(TIFFClientdata(handle), module,
                         "%s: More data than the JPEG strip or tile holds", TIFFFileName(handle));
            return false;
        }
        if (!writeUnit(writer, data)) {
            jpegWriterAbort(writer);
            return false;
        }
        writer->unitsLeft--;
    }
    return true;
}

bool jpegWriterFinish(JpegWriter *writer, const char *module)
{
    if (!writer->active)
        return false;
    // Block rows still waiting for a full chunk are padded and coded before the stream can end.
    if (writer->layout.raw && writer->chunkFill > 0 && !writeChunk(writer)) {
        jpegWriterAbort(writer);
        return false;
    }
    jpeg_compress_struct *c = &writer->cinfo;
    // libjpeg raises an error here if fewer rows than image_height were written, so an incomplete
    // strip or tile fails and is aborted.
    if (!jpegGuard(writer->bridge, [&] { jpeg_finish_compress(c); })) {
        jpegWriterAbort(writer);
        return false;
    }
    writer->active = false;
    _TIFFfree(writer->planeData);
    writer->planeData = nullptr;
    return true;
}
