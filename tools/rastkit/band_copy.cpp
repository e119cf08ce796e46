// Copying the pixels of a page through bands, by one thread or a pool.
#include "band_copy.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "band.h"
#include "pool.h"
#include "unit_encoder.h"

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

/* Hands the bands of a sequential input to whichever workers need them, in
 * order: each band is read once, after the band before it. */
class InTurn {
  public:
    bool read(uint32_t band, const std::function<bool()> &reader)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return next_ == band; });
        const bool ok = reader();
        next_++;
        changed_.notify_all();
        return ok;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    uint32_t next_ = 0;
};

/* A worker's own input, the input band it holds, and its encoder. */
struct BandWorker {
    TIFFHandle *in = nullptr;
    const RowReader *readRows = nullptr;  // a sequential input, shared by every worker
    InTurn *turn = nullptr;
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
                 const BandWorkers &setup, bool threaded, InTurn &turn)
{
    w.in = in;
    if (setup.readRows) {
        w.readRows = &setup.readRows;
        w.turn = &turn;
    }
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

/* Decodes input band b into the worker's band. */
bool loadBand(BandWorker &w, const Grid &gi, uint32_t band)
{
    if (!w.readRows)
        return readBand(w.in, gi, band, w.inBand, w.inTile);
    assert(gi.planes == 1);
    return w.turn->read(band, [&] {
        return (*w.readRows)(gi.row(w.inBand, 0, band * gi.bandRows), gi.rowsIn(band));
    });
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
                slot.inputFault |= !loadBand(w, gi, uint32_t(w.loaded));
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

/* Has a worker's encoder make what the codec makes for the whole page
 * (JPEG tables) by encoding one blank unit, and hands it to the output
 * before anything is written there. */
bool primeEncoder(BandWorker &w, TIFFHandle *out, const Grid &go, const BandWorkers &setup)
{
    std::vector<uint8_t> blank, bytes;
    if (!allocate(blank, go.tileWidth ? go.unitBytes : go.rowBytes * go.rowsIn(0), out) ||
        !w.encoder.encode(0, blank.data(), int32_t(blank.size()), &bytes))
        return false;
    setup.adopt(w.encoderTif, out);
    return true;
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
    if (setup.readRows) {  // read in the output's bands: one band per item, in order
        gi.bandRows = go.bandRows;
        gi.bandBytes = go.bandBytes;
    }
    // An item covers at least one input band, so that none is decoded more than twice.
    const uint32_t perItem = std::max<uint32_t>(1, gi.bandRows / go.bandRows);
    const uint32_t items = (go.bands() + perItem - 1) / perItem;
    const unsigned threads = std::max(1u, std::min(setup.threads, items));
    std::vector<std::unique_ptr<BandWorker>> workers;
    std::vector<BandSlot> slots(slotsFor(threads));
    InTurn turn;
    for (unsigned i = 0; i < threads; i++) {
        workers.emplace_back(new BandWorker);
        if (!startWorker(*workers.back(), i == 0 || setup.readRows ? in : nullptr, out, gi, go,
                         setup, threads > 1, turn)) {
            status.outputFault = true;
            return status;
        }
    }
    for (BandSlot &slot : slots)
        if (!allocate(slot.outBand, go.bandBytes, out)) {
            status.outputFault = true;
            return status;
        }
    if (threads > 1 && setup.adopt && !primeEncoder(*workers[0], out, go, setup)) {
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
            return stored && !(setup.readRows && s.inputFault);
        });
    return status;
}
