// Copying the pixels of a page: raw units, decoded units, or bands.
#include "band_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "band.h"
#include "pool.h"
#include "unit_encoder.h"

namespace {

uint32_t field32(TIFFHandle *t, uint32_t tag)
{
    uint32_t v = 0;
    TIFFGetFieldDefaulted(t, tag, &v);
    return v;
}

uint16_t field16(TIFFHandle *t, uint32_t tag)
{
    uint16_t v = 0;
    TIFFGetFieldDefaulted(t, tag, &v);
    return v;
}

bool sameLayout(TIFFHandle *in, TIFFHandle *out)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    if (tiled != (TIFFIsTiled(out) != 0))
        return false;
    for (uint32_t tag : {TAG_COMPRESSION, TAG_PLANAR_CONFIGURATION, TAG_FILL_ORDER, TAG_PREDICTOR,
                         TAG_BITS_PER_SAMPLE, TAG_SAMPLES_PER_PIXEL})
        if (field16(in, tag) != field16(out, tag))
            return false;
    if (tiled)
        return field32(in, TAG_TILE_WIDTH) == field32(out, TAG_TILE_WIDTH) &&
            field32(in, TAG_TILE_LENGTH) == field32(out, TAG_TILE_LENGTH);
    return field32(in, TAG_ROWS_PER_STRIP) == field32(out, TAG_ROWS_PER_STRIP);
}

/* The stored byte counts, when every unit has bytes that can lie in the file. */
const uint32_t *storedCounts(TIFFHandle *in, uint32_t *units)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    uint32_t *counts = nullptr;
    *units = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (!TIFFGetField(in, tiled ? TAG_TILE_BYTE_COUNTS : TAG_STRIP_BYTE_COUNTS, &counts) || !counts)
        return nullptr;
    uint32_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    for (uint32_t i = 0; i < *units; i++)
        if (counts[i] == 0 || counts[i] > fileSize || counts[i] > INT32_MAX)
            return nullptr;
    return counts;
}

/* The decoded size of strip i, which is short at the bottom of the image. */
int32_t stripSize(TIFFHandle *in, uint32_t strip)
{
    uint32_t rows = field32(in, TAG_ROWS_PER_STRIP), height = field32(in, TAG_IMAGE_LENGTH);
    uint32_t perPlane = TIFFComputeStrip(in, height ? height - 1 : 0, 0) + 1;
    uint32_t first = (strip % perPlane) * rows;
    return TIFFVStripSize(in, first < height ? std::min(rows, height - first) : rows);
}

}  // namespace

bool canCopyRaw(TIFFHandle *in, TIFFHandle *out, bool reencode)
{
    uint16_t scheme = field16(in, TAG_COMPRESSION);
    // JPEG carries tables and colour conversion beside its data.
    if (reencode || scheme == COMPRESSION_JPEG || scheme == COMPRESSION_OLD_JPEG ||
        !sameLayout(in, out))
        return false;
    // Decoded samples wider than a byte are stored in the file's byte order.
    if (field16(in, TAG_BITS_PER_SAMPLE) > 8 && TIFFIsBigEndian(in) != TIFFIsBigEndian(out))
        return false;
    uint32_t units = 0;
    return storedCounts(in, &units) != nullptr;
}

CopyStatus copyRaw(TIFFHandle *in, TIFFHandle *out, Progress &progress)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    uint32_t units = 0;
    const uint32_t *counts = storedCounts(in, &units);
    CopyStatus status;
    std::vector<uint8_t> buf;
    for (uint32_t i = 0; counts && i < units; i++) {
        if (buf.size() < counts[i] && !allocate(buf, counts[i], in)) {
            status.outputFault = true;
            break;
        }
        std::fill(buf.begin(), buf.begin() + counts[i], 0);
        int32_t n = int32_t(counts[i]);
        if ((tiled ? TIFFReadRawTile(in, i, buf.data(), n)
                   : TIFFReadRawStrip(in, i, buf.data(), n)) != n)
            status.inputFault = true;  // reported; the unit keeps its size, filled with zeros
        if ((tiled ? TIFFWriteRawTile(out, i, buf.data(), n)
                   : TIFFWriteRawStrip(out, i, buf.data(), n)) != n) {
            status.outputFault = true;
            break;
        }
        progress.step();
    }
    return status;
}

CopyStatus copyUnits(TIFFHandle *in, TIFFHandle *out, Progress &progress)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    int32_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
    uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    CopyStatus status;
    std::vector<uint8_t> buf;
    if (size <= 0 || !allocate(buf, size_t(size), in)) {
        status.inputFault = true;
        return status;
    }
    for (uint32_t i = 0; i < count; i++) {
        std::fill(buf.begin(), buf.end(), 0);
        int32_t n = tiled ? TIFFReadEncodedTile(in, i, buf.data(), size)
                          : TIFFReadEncodedStrip(in, i, buf.data(), size);
        if (n < 0) {
            status.inputFault = true;
            n = tiled ? size : stripSize(in, i);
        }
        if ((tiled ? TIFFWriteEncodedTile(out, i, buf.data(), n)
                   : TIFFWriteEncodedStrip(out, i, buf.data(), n)) < 0) {
            status.outputFault = true;
            break;
        }
        progress.step();
    }
    return status;
}

namespace {

/* One output row from the input band: the same planes, or samples moved
 * between interleaved and separate planes (whole bytes only). */
void convertRow(const Grid &in, std::vector<uint8_t> &inBand, const Grid &out,
                std::vector<uint8_t> &outBand, uint32_t y)
{
    if (in.planes == out.planes) {
        for (uint32_t p = 0; p < in.planes; p++)
            memcpy(out.row(outBand, p, y), in.row(inBand, p, y), in.rowBytes);
        return;
    }
    const size_t sb = in.bits / 8, spp = in.samples;
    for (uint32_t s = 0; s < spp; s++) {
        uint8_t *separate = in.planes > 1 ? in.row(inBand, s, y) : out.row(outBand, s, y);
        uint8_t *interleaved = in.planes > 1 ? out.row(outBand, 0, y) : in.row(inBand, 0, y);
        for (size_t x = 0; x < in.width; x++) {
            uint8_t *a = separate + x * sb, *b = interleaved + (x * spp + s) * sb;
            if (in.planes > 1)
                memcpy(b, a, sb);
            else
                memcpy(a, b, sb);
        }
    }
}

}  // namespace

namespace {

/* A worker's own input, the input band it holds, and its encoder. */
struct BandWorker {
    TIFFHandle *in = nullptr;
    bool ownsInput = false;
    int64_t loaded = -1;
    std::vector<uint8_t> inBand, inTile, outTile;
    UnitEncoder encoder;
    TIFFHandle *encoderTif = nullptr;
    ~BandWorker()
    {
        if (ownsInput && in)
            TIFFClose(in);
    }
};

/* One item in flight: some output bands and, with threads, their encoded units. */
struct BandSlot {
    std::vector<uint8_t> outBand;
    std::vector<uint32_t> unitIds;
    std::vector<std::vector<uint8_t>> units;
    size_t used = 0;
    bool inputFault = false, outputFault = false;
};

bool startWorker(BandWorker &w, TIFFHandle *in, TIFFHandle *out, const Grid &gi, const Grid &go,
                 const BandWorkers &setup, bool threaded)
{
    w.in = in;
    if (!w.in) {
        w.in = setup.openInput();
        w.ownsInput = true;
    }
    if (!w.in || !allocate(w.inBand, gi.bandBytes, w.in) ||
        !allocate(w.inTile, gi.tileWidth ? gi.unitBytes : 0, w.in) ||
        !allocate(w.outTile, go.tileWidth ? go.unitBytes : 0, out))
        return false;
    if (threaded) {
        w.encoderTif = w.encoder.open(TIFFFileName(out), TIFFIsBigEndian(out) ? "wb" : "w");
        if (!w.encoderTif)
            return false;
        setup.layOut(w.encoderTif);
    }
    return true;
}

/* Decodes what output bands [first, first + count) need and encodes them:
 * into the output itself (one thread) or into the slot (threads). */
void produceBands(BandWorker &w, TIFFHandle *out, const Grid &gi, const Grid &go, uint32_t first,
                  uint32_t count, BandSlot &slot)
{
    slot.used = 0;
    slot.inputFault = slot.outputFault = false;
    for (uint32_t k = first; k < first + count && !slot.outputFault; k++) {
        for (uint32_t y = k * go.bandRows; y < k * go.bandRows + go.rowsIn(k); y++) {
            if (int64_t(y / gi.bandRows) != w.loaded) {
                w.loaded = y / gi.bandRows;
                slot.inputFault |= !readBand(w.in, gi, uint32_t(w.loaded), w.inBand, w.inTile);
            }
            convertRow(gi, w.inBand, go, slot.outBand, y);
        }
        slot.outputFault = !forEachUnit(
            go, k, slot.outBand, w.outTile, [&](uint32_t unit, uint8_t *data, int32_t size) {
                if (!w.encoderTif)
                    return (TIFFIsTiled(out) ? TIFFWriteEncodedTile(out, unit, data, size)
                                             : TIFFWriteEncodedStrip(out, unit, data, size)) >= 0;
                if (slot.used == slot.units.size()) {
                    slot.units.emplace_back();
                    slot.unitIds.emplace_back();
                }
                slot.unitIds[slot.used] = unit;
                return w.encoder.encode(unit, data, size, &slot.units[slot.used++]);
            });
    }
}

/* Stores the units a worker encoded, in file order. */
bool storeUnits(TIFFHandle *out, BandSlot &slot)
{
    for (size_t i = 0; i < slot.used && !slot.outputFault; i++) {
        int32_t n = int32_t(slot.units[i].size());
        slot.outputFault =
            (TIFFIsTiled(out)
                 ? TIFFWriteRawTile(out, slot.unitIds[i], slot.units[i].data(), n)
                 : TIFFWriteRawStrip(out, slot.unitIds[i], slot.units[i].data(), n)) != n;
    }
    return !slot.outputFault;
}

}  // namespace

CopyStatus copyBands(TIFFHandle *in, TIFFHandle *out, const BandWorkers &setup)
{
    CopyStatus status;
    Grid gi, go;
    if (!gridOf(in, &gi) || !gridOf(out, &go) ||
        gi.rowBytes * gi.planes != go.rowBytes * go.planes) {
        status.inputFault = true;
        return status;
    }
    // An item covers at least one input band, so that none is decoded more than twice.
    const uint32_t perItem = std::max<uint32_t>(1, gi.bandRows / go.bandRows);
    const uint32_t items = (go.bands() + perItem - 1) / perItem;
    const unsigned threads = std::max(1u, std::min(setup.threads, items));
    std::vector<std::unique_ptr<BandWorker>> workers;
    std::vector<BandSlot> slots(slotsFor(threads));
    for (unsigned i = 0; i < threads; i++) {
        workers.emplace_back(new BandWorker);
        if (!startWorker(*workers.back(), i == 0 ? in : nullptr, out, gi, go, setup, threads > 1)) {
            status.outputFault = true;
            return status;
        }
    }
    for (BandSlot &slot : slots)
        if (!allocate(slot.outBand, go.bandBytes, out)) {
            status.outputFault = true;
            return status;
        }
    Progress progress("copy", items);
    runInOrder(
        threads, items,
        [&](unsigned w, uint32_t item, unsigned slot) {
            uint32_t first = item * perItem;
            try {
                produceBands(*workers[w], out, gi, go, first, std::min(perItem, go.bands() - first),
                             slots[slot]);
            } catch (const std::bad_alloc &) {  // on a worker thread: say it, do not throw
                fail("%s: out of memory for encoded strips or tiles", TIFFFileName(out));
                slots[slot].outputFault = true;
            }
            return true;
        },
        [&](uint32_t, unsigned slot) {
            BandSlot &s = slots[slot];
            bool stored = !s.outputFault && storeUnits(out, s);
            status.inputFault |= s.inputFault;
            status.outputFault |= !stored;
            progress.step();
            return stored;
        });
    return status;
}
