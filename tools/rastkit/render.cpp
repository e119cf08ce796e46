// rastkit render: a page into a PNG, band by band, by a pool of workers
// with handles of their own; the PNG is written in order on this thread.
#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "band.h"
#include "help.h"
#include "output.h"
#include "png_out.h"
#include "pool.h"
#include "render_plan.h"

namespace {

// Turns one page of a TIFF file into a PNG, working on bands of rows in parallel. The command
// parses its options, opens the input, plans the page and creates the output, then gives each
// worker a handle and runs the bands through the ordered pool. Workers fill slots with finished
// PNG rows, and the calling thread writes them in order. The plan decides whether samples are
// decoded directly or drawn by the library's renderer. The output is committed only when every
// band was written and the PNG was ended.
struct Request {
    std::string in, out;
    unsigned page = 0, threads = 1;
    int orientation = ORIENTATION_TOP_LEFT, level = 1;
};

/* What one worker holds: its own handle and, for the renderer, its state. */
struct Worker {
    TIFFHandle *tif = nullptr;
    // Worker 0 borrows the command's handle, so own stays false and cmdRender closes it.
    bool own = false, begun = false;
    RGBAImage img{};
    std::vector<uint8_t> tile;
    ~Worker()
    {
        // The renderer's state refers to the handle, so it is ended before the handle is closed.
        if (begun)
            TIFFRGBAImageEnd(&img);
        if (own && tif)
            TIFFClose(tif);
    }
};

/* One band in flight: the PNG rows, top first. */
struct Slot {
    std::vector<uint32_t> raster;
    std::vector<uint8_t> band, rows;
    uint32_t count = 0;
};

bool startWorker(Worker &w, const Request &r, const Plan &plan, TIFFHandle *shared)
{
    w.tif = shared;
    if (!w.tif) {
        w.own = true;
        w.tif = openInput(r.in);
        if (!w.tif || !TIFFSetDirectory(w.tif, uint16_t(r.page)))
            return false;
    }
    if (plan.direct)
        return allocate(w.tile, plan.grid.tileWidth ? plan.grid.unitBytes : 0, w.tif);
    char message[1024] = "";
    w.begun = TIFFRGBAImageBegin(&w.img, w.tif, 0, message) != 0;
    if (!w.begun)
        fail("%s: %s", r.in.c_str(), message);
    // Set after TIFFRGBAImageBegin, which fills in img with its own default, and before the first
    // band is drawn.
    w.img.wantedOrientation = uint16_t(r.orientation);
    return w.begun;
}

/* Renders or decodes band k (in PNG order) into its slot. */
bool produceBand(Worker &w, const Plan &plan, uint32_t k, Slot &s)
{
    const Grid &g = plan.grid;
    // When rows are turned around, the last band comes first: with 5 bands, k = 0 takes band 4. On
    // the direct path the rows inside the band are reversed as well, further down.
    const uint32_t band = plan.reverse ? plan.bands() - 1 - k : k;
    s.count = g.rowsIn(band);
    const size_t rowBytes = plan.png.rowBytes();
    // The rows buffer only grows, so a short band may leave old rows behind its own; count tells
    // the consumer how many to write.
    if (s.rows.size() < s.count * rowBytes)
        s.rows.resize(s.count * rowBytes);
    if (plan.direct) {
        if (s.band.size() != g.bandBytes)
            s.band.resize(g.bandBytes);
        readBand(w.tif, g, band, s.band, w.tile);  // faults are counted as errors
        for (uint32_t i = 0; i < s.count; i++) {
            uint32_t from = plan.reverse ? s.count - 1 - i : i;
            convertSamples(plan, s.band.data() + from * g.rowBytes, s.rows.data() + i * rowBytes);
        }
        return true;
    }
    s.raster.resize(size_t(g.width) * s.count);
    // The raster's rows are packed in the order given, without a reversal here, because the
    // renderer was told the wanted orientation.
    w.img.startRow = int(band * g.bandRows);
    TIFFRGBAImageGet(&w.img, s.raster.data(), g.width, s.count);
    for (uint32_t i = 0; i < s.count; i++)
        packRow(plan, s.raster.data() + size_t(i) * g.width, s.rows.data() + i * rowBytes);
    return true;
}

/* The same, for a worker thread: running out of memory is a message. */
bool produceBandSafely(Worker &w, const Plan &plan, uint32_t k, Slot &s)
{
    // An exception that leaves a std::thread's function ends the whole program, so it is turned
    // into a failed band, which stops the pool.
    try {
        return produceBand(w, plan, k, s);
    } catch (const std::bad_alloc &) {
        fail("%s: out of memory for a band of the PNG", TIFFFileName(w.tif));
        return false;
    }
}

bool renderPage(TIFFHandle *tif, const Request &r, Plan &plan, OutputFile &file)
{
    // More threads than bands would open handles with nothing to do.
    const unsigned threads = std::max(1u, std::min(r.threads, plan.bands()));
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned i = 0; i < threads; i++) {
        workers.emplace_back(new Worker);
        if (!startWorker(*workers.back(), r, plan, i == 0 ? tif : nullptr))
            return false;
    }
    std::vector<Slot> slots(slotsFor(threads));
    PngOut png(file);
    if (!png.begin(plan.png))
        return false;
    bool ok = runInOrder(
        threads, plan.bands(),
        [&](unsigned w, uint32_t k, unsigned slot) {
            return produceBandSafely(*workers[w], plan, k, slots[slot]);
        },
        [&](uint32_t, unsigned slot) {
            // Read without a lock: the pool lets no worker claim this slot again until the
            // callback has returned.
            const Slot &s = slots[slot];
            for (uint32_t i = 0; i < s.count; i++)
                if (!png.writeRow(s.rows.data() + i * plan.png.rowBytes()))
                    return false;
            return true;
        });
    return ok && png.end();
}

/* False when help is wanted. */
bool parseRender(int argc, char **argv, Request *out)
{
    Args args(argc, argv, 2);
    if (args.helpWanted())
        return false;
    Request &r = *out;
    std::string page, orientation = "top-left", level;
    bool havePage = args.value("--page", &page);
    args.value("--orientation", &orientation);
    if (args.value("--level", &level)) {
        unsigned long n = parseNumber(level, "level");
        if (n > 9)
            throw UsageError{"--level takes 0 to 9"};
        r.level = int(n);
    }
    r.threads = parseThreads(args);
    std::vector<std::string> files = args.positional();
    if (files.size() != 2)
        throw UsageError{"IN and OUT.png expected"};
    if (orientation == "bottom-left")
        r.orientation = ORIENTATION_BOTTOM_LEFT;
    else if (orientation != "top-left")
        throw UsageError{"bad orientation \"" + orientation + "\""};
    unsigned long index = havePage ? parseNumber(page, "page number") : 0;
    // Clamping keeps a large number from wrapping in the later uint16_t cast. Page 70000 becomes
    // 65535, which cmdRender rejects, instead of turning into page 4464.
    r.page = unsigned(std::min(index, 0xffffUL));
    r.in = files[0];
    r.out = files[1];
    return true;
}

}  // namespace

int cmdRender(int argc, char **argv)
{
    Request r;
    if (!parseRender(argc, argv, &r)) {
        puts(helpText(*findHelp("render")).c_str());
        return kExitOk;
    }
    const unsigned errorsBefore = errorCount();
    TIFFHandle *tif = openInput(r.in);
    if (!tif)
        return kExitFailed;
    bool ok = r.page == TIFFCurrentDirectory(tif) ||
        (r.page <= 0xfffe && TIFFSetDirectory(tif, uint16_t(r.page)));
    if (!ok)
        fail("%s: no page %u", r.in.c_str(), r.page);
    Plan plan;
    // The output is created only after planning succeeds, so a page that cannot be rendered leaves
    // no new file.
    if (ok && planPage(tif, r.in.c_str(), r.page, r.orientation, r.level, &plan)) {
        OutputFile file(r.out);
        ok = file.create() && renderPage(tif, r, plan, file);
        file.report("rendering");
        ok = ok && file.commit();
    } else {
        ok = false;
    }
    TIFFClose(tif);
    // Faults in the input's data do not stop a band, so the PNG may be committed and the command
    // still fail; the error count shows it.
    return ok && errorCount() == errorsBefore ? kExitOk : kExitFailed;
}
