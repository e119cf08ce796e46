// Shared pieces of the fuzz targets: in-memory files, quiet messages, the
// TIFF builder and the data walker (see fuzz_support.h).
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rkfuzz {
namespace {

// Formats the message like a real handler would, so that a format string
// that does not match its arguments still shows up under the sanitizers.
// RK_FUZZ_VERBOSE=1 shows them, for triage.
void dropMessage(const char *module, const char *format, va_list args)
{
    // The environment is read once, at the first message, so setting the variable later in the run
    // has no effect.
    static const bool verbose = getenv("RK_FUZZ_VERBOSE") != nullptr;
    char text[1024];
    // A message longer than 1023 characters is cut off here rather than overrunning the buffer.
    vsnprintf(text, sizeof text, format, args);
    if (verbose)
        fprintf(stderr, "%s: %s\n", module ? module : "-", text);
}

// Moves pos for both file kinds. The offset is unsigned, so a backward seek arrives as a huge
// number and the 32-bit cast wraps it: from pos 100, SEEK_CUR with 0xFFFFFFF6 gives 90. The result
// may lie past the end; reads there return 0.
uint32_t seekIn(uint32_t &pos, uint32_t size, uint32_t offset, int whence)
{
    uint64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? size : 0;
    uint64_t target = whence == SEEK_SET ? offset : uint32_t(base + offset);
    if (target > UINT32_MAX)
        return UINT32_MAX;
    pos = uint32_t(target);
    return pos;
}

ConstFile *cf(void *cd) { return static_cast<ConstFile *>(cd); }
MemFile *mf(void *cd) { return static_cast<MemFile *>(cd); }

int32_t constRead(void *cd, void *buffer, int32_t size)
{
    ConstFile *f = cf(cd);
    if (size <= 0 || f->pos >= f->size)
        return 0;
    // The test above guarantees pos < size, so the subtraction cannot wrap; near the end the read
    // is simply short.
    uint32_t n = std::min<uint32_t>(uint32_t(size), f->size - f->pos);
    memcpy(buffer, f->data + f->pos, n);
    f->pos += n;
    return int32_t(n);
}
int32_t constWrite(void *, void *, int32_t) { return -1; }
uint32_t constSeek(void *cd, uint32_t offset, int whence)
{
    return seekIn(cf(cd)->pos, cf(cd)->size, offset, whence);
}
uint32_t constSize(void *cd) { return cf(cd)->size; }
// An empty file reports 0, no mapping. The const_cast is there only because the callback hands out
// a non-const pointer.
int constMap(void *cd, void **base, uint32_t *size)
{
    if (cf(cd)->size == 0)
        return 0;
    *base = const_cast<uint8_t *>(cf(cd)->data);
    *size = cf(cd)->size;
    return 1;
}
// The caller owns the file object, so closing a handle must leave its bytes alone.
int noClose(void *) { return 0; }
void noUnmap(void *, void *, uint32_t) {}

int32_t memRead(void *cd, void *buffer, int32_t size)
{
    MemFile *f = mf(cd);
    if (size <= 0 || f->pos >= f->bytes.size())
        return 0;
    size_t n = std::min<size_t>(size_t(size), f->bytes.size() - f->pos);
    memcpy(buffer, f->bytes.data() + f->pos, n);
    f->pos += uint32_t(n);
    return int32_t(n);
}
int32_t memWrite(void *cd, void *buffer, int32_t size)
{
    MemFile *f = mf(cd);
    // Caps a file at 64 MiB: at pos 67108860 a 4-byte write still fits, a 5-byte one fails and
    // changes nothing.
    if (size < 0 || size_t(f->pos) + size_t(size) > (64u << 20))
        return -1;
    // Only ever grows the file. After a seek past the end, resize fills the gap with zeros.
    if (f->bytes.size() < size_t(f->pos) + size_t(size))
        f->bytes.resize(size_t(f->pos) + size);
    if (size > 0)
        memcpy(f->bytes.data() + f->pos, buffer, size_t(size));
    f->pos += uint32_t(size);
    return size;
}
uint32_t memSeek(void *cd, uint32_t offset, int whence)
{
    return seekIn(mf(cd)->pos, uint32_t(mf(cd)->bytes.size()), offset, whence);
}
uint32_t memSize(void *cd) { return uint32_t(mf(cd)->bytes.size()); }
// The mapping points into the vector, so it holds only until a write makes the vector reallocate.
int memMap(void *cd, void **base, uint32_t *size)
{
    if (mf(cd)->bytes.empty())
        return 0;
    *base = mf(cd)->bytes.data();
    *size = uint32_t(mf(cd)->bytes.size());
    return 1;
}

// Appends the low 16 bits of v: 0x1234 becomes 34 12, or 12 34 when big.
void put16(std::vector<uint8_t> &out, uint32_t v, bool big)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    if (big)
        std::swap(b[0], b[1]);
    out.insert(out.end(), b, b + 2);
}
// Both the order of the halves and the bytes within them depend on big: 0x12345678 becomes 78 56
// 34 12, or 12 34 56 78.
void put32(std::vector<uint8_t> &out, uint32_t v, bool big)
{
    put16(out, big ? v >> 16 : v & 0xFFFF, big);
    put16(out, big ? v & 0xFFFF : v >> 16, big);
}

// One pass over every strip or tile of the directory.
void readPieces(TIFFHandle *h, Budget &budget, bool tiled, uint32_t fileSize)
{
    uint32_t count = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    int32_t pieceSize = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
    if (pieceSize <= 0 || pieceSize > (16 << 20))
        return;
    std::vector<uint8_t> decoded(static_cast<size_t>(pieceSize));
    // The extra byte keeps the buffer non-empty even for a file of size 0.
    std::vector<uint8_t> raw(size_t(fileSize) + 1);
    // The budget is charged before each read with the full piece size, so failed reads count too.
    // With 32 MiB left and 16 MiB pieces, two are read. The last piece may take the signed byte
    // count below zero, which ends the loop.
    for (uint32_t i = 0; i < count && budget.pieces > 0 && budget.bytes > 0; i++) {
        budget.pieces--;
        budget.bytes -= pieceSize;
        if (tiled) {
            TIFFReadRawTile(h, i, raw.data(), int32_t(raw.size()));
            TIFFReadEncodedTile(h, i, decoded.data(), -1);
        } else {
            TIFFReadRawStrip(h, i, raw.data(), int32_t(raw.size()));
            TIFFReadEncodedStrip(h, i, decoded.data(), -1);
        }
    }
}

void readScanlines(TIFFHandle *h, Budget &budget)
{
    // Stays 0 when the tag is missing, so no row is read.
    uint32_t length = 0;
    uint16_t planar = 1, samples = 1;
    TIFFGetField(h, TAG_IMAGE_LENGTH, &length);
    TIFFGetFieldDefaulted(h, TAG_PLANAR_CONFIGURATION, &planar);
    TIFFGetFieldDefaulted(h, TAG_SAMPLES_PER_PIXEL, &samples);
    int32_t lineSize = TIFFScanlineSize(h);
    if (lineSize <= 0 || lineSize > (16 << 20))
        return;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    // With separate planes each sample has its own rows; otherwise one pass covers all samples.
    uint16_t planes = planar == PLANAR_CONFIGURATION_SEPARATE ? samples : 1;
    for (uint16_t s = 0; s < planes; s++) {
        for (uint32_t row = 0; row < length && budget.bytes > 0; row++) {
            // Without the 64, tiny rows would make a huge image length nearly free: one-byte rows
            // now stop a 32 MiB budget after 516223 calls.
            budget.bytes -= lineSize + 64;  // a row also costs its call
            // A failed row ends this plane only; the next plane is still tried.
            if (TIFFReadScanline(h, line.data(), row, s) < 0)
                break;
        }
    }
}

}  // namespace

void quietMessages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TIFFSetErrorHandler(dropMessage);
    TIFFSetWarningHandler(dropMessage);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
}

// The handle keeps this object's address as its client data, so the object must stay in place
// until the handle is closed.
TIFFHandle *ConstFile::open(const char *mode)
{
    pos = 0;
    return TIFFClientOpen("fuzz.tif", mode, this, constRead, constWrite, constSeek, noClose,
                          constSize, constMap, noUnmap);
}

TIFFHandle *MemFile::open(const char *mode)
{
    // Only the position is reset; bytes stay, so a file just written can be reopened for reading.
    pos = 0;
    return TIFFClientOpen("fuzz.tif", mode, this, memRead, memWrite, memSeek, noClose, memSize,
                          memMap, noUnmap);
}

void TiffBuilder::shortTag(uint16_t tag, std::vector<uint16_t> values)
{
    // Values are widened to 32 bits so that one Entry layout serves both types; build() narrows
    // them again by type.
    entries_.push_back({tag, SHORT, std::vector<uint32_t>(values.begin(), values.end())});
}

void TiffBuilder::longTag(uint16_t tag, std::vector<uint32_t> values)
{
    entries_.push_back({tag, LONG, std::move(values)});
}

std::vector<uint8_t> TiffBuilder::build(const uint8_t *data, size_t size, uint32_t pieces,
                                        bool tiled)
{
    // Working on a copy keeps the offset and byte count entries out of entries_, so build() can be
    // called again.
    std::vector<Entry> all = entries_;
    all.push_back({uint16_t(tiled ? TAG_TILE_OFFSETS : TAG_STRIP_OFFSETS), LONG,
                   std::vector<uint32_t>(pieces, 8)});
    all.push_back({uint16_t(tiled ? TAG_TILE_BYTE_COUNTS : TAG_STRIP_BYTE_COUNTS), LONG,
                   std::vector<uint32_t>(pieces, uint32_t(size))});
    // TIFF wants entries in ascending tag order; the stable sort keeps duplicate tags in the order
    // they were added.
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry &a, const Entry &b) { return a.tag < b.tag; });

    std::vector<uint8_t> out;
    out.push_back(big_ ? 'M' : 'I');
    out.push_back(big_ ? 'M' : 'I');
    put16(out, 42, big_);
    // The directory must start on an even offset: 5 data bytes give 8 + 5 + 1 = 14.
    uint32_t dirOffset = uint32_t(8 + size + (size & 1));
    put32(out, dirOffset, big_);
    out.insert(out.end(), data, data + size);
    if (size & 1)
        out.push_back(0);

    // Where out-of-line values begin: after the 2-byte count, 12 bytes per entry and the 4-byte
    // next link. A directory at 14 with 10 entries gives 140.
    uint32_t extra = uint32_t(dirOffset + 2 + 12 * all.size() + 4);
    std::vector<uint8_t> outOfLine;
    put16(out, uint32_t(all.size()), big_);
    for (const Entry &e : all) {
        put16(out, e.tag, big_);
        put16(out, e.type, big_);
        put32(out, uint32_t(e.values.size()), big_);
        std::vector<uint8_t> packed;
        for (uint32_t v : e.values)
            (e.type == SHORT ? put16 : put32)(packed, v, big_);
        // Up to 4 bytes sit in the entry itself, padded on the right: a SHORT of 1 is 01 00 00 00,
        // or 00 01 00 00 when big. Three SHORTs take 6 bytes and go out of line.
        if (packed.size() <= 4) {
            packed.resize(4, 0);
            out.insert(out.end(), packed.begin(), packed.end());
        } else {
            put32(out, uint32_t(extra + outOfLine.size()), big_);
            outOfLine.insert(outOfLine.end(), packed.begin(), packed.end());
        }
    }
    // A next link of 0 marks the last directory.
    put32(out, 0, big_);
    out.insert(out.end(), outOfLine.begin(), outOfLine.end());
    return out;
}

void readAllData(TIFFHandle *handle, Budget &budget, bool scanlines)
{
    uint32_t fileSize = TIFFGetSizeProc(handle)(TIFFClientdata(handle));
    bool tiled = TIFFIsTiled(handle) != 0;
    // Scanlines first: a strip read leaves the codec at the end of its
    // strip, where a scanline read of the same strip would not restart.
    if (scanlines && !tiled)
        readScanlines(handle, budget);
    // Draws on what the scanlines left of the same budget; if they used up the bytes, no piece is
    // read.
    readPieces(handle, budget, tiled, fileSize);
}

void printDirectory(TIFFHandle *handle)
{
    // Opened once and kept for the life of the process, as this runs many times.
    static FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr)
        TIFFPrintDirectory(handle, sink, DUMP_STRIP_TABLE | DUMP_CURVES | DUMP_COLOR_MAP);
}

void renderRGBA(TIFFHandle *handle, uint64_t maxPixels)
{
    uint32_t width = 0, length = 0;
    if (!TIFFGetField(handle, TAG_IMAGE_WIDTH, &width) ||
        !TIFFGetField(handle, TAG_IMAGE_LENGTH, &length))
        return;
    // Multiplied in 64 bits: 65536 by 65536 would be 0 in 32.
    uint64_t pixels = uint64_t(width) * length;
    if (pixels == 0 || pixels > maxPixels)
        return;
    uint32_t *raster = static_cast<uint32_t *>(malloc(size_t(pixels) * 4));
    if (raster == nullptr)
        return;
    // The final 0 asks the library to carry on after decoding errors.
    TIFFReadRGBAImage(handle, width, length, raster, 0);
    // The strip and tile entry points fill one strip's or tile's raster.
    uint32_t pieceWidth = width, pieceLength = 0;
    if (TIFFIsTiled(handle)) {
        TIFFGetField(handle, TAG_TILE_WIDTH, &pieceWidth);
        TIFFGetField(handle, TAG_TILE_LENGTH, &pieceLength);
    } else {
        TIFFGetFieldDefaulted(handle, TAG_ROWS_PER_STRIP, &pieceLength);
        // RowsPerStrip can be far larger than the image, so it is cut to the image length.
        pieceLength = std::min(pieceLength, length);
    }
    // The raster holds only the image's pixels, and a tile can be larger: a 16x16 tile needs 256,
    // a 10x10 image has 100, so it is skipped.
    if (uint64_t(pieceWidth) * pieceLength <= pixels) {
        if (TIFFIsTiled(handle))
            TIFFReadRGBATile(handle, 0, 0, raster);
        else
            TIFFReadRGBAStrip(handle, 0, raster);
    }
    free(raster);
}

}  // namespace rkfuzz
