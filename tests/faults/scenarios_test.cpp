// Every failure point of reading, rendering, writing and dumping files,
// per codec: see fault_harness.h for what counts as surviving one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "faults/fault_harness.h"
#include "faults/fixtures.h"
#include "rastkit.h"
#include "rastkit_codecs.h"
#include "rastkit_rgba.h"

namespace {

/* Writes pages from `first` on; each confirmed directory is a safe page. */
void writePages(TIFFHandle *h, const Layout &l, int first, ScenarioRun &run)
{
    for (int page = first; page < kPages; page++) {
        if (!run.check(setFields(h, l)) || !run.check(writeImage(h, l, page)) ||
            !run.check(TIFFWriteDirectory(h) == 1))
            return;
        run.safePages++;
    }
}

/* Every strip or tile of the current directory, each recorded as call
 * "page P strip I"; false when any failed. */
bool readPage(TIFFHandle *h, int page, ScenarioRun &run)
{
    const bool tiled = TIFFIsTiled(h) != 0;
    const uint32_t n = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    const int32_t size = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
    std::vector<uint8_t> buffer(size_t(size > 0 ? size : 0));
    bool all = n > 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t got = tiled ? TIFFReadEncodedTile(h, i, buffer.data(), size)
                                  : TIFFReadEncodedStrip(h, i, buffer.data(), size);
        if (run.check(got == size))
            run.add("page " + std::to_string(page) + " strip " + std::to_string(i), buffer.data(),
                    buffer.size());
        else
            all = false;
    }
    return all;
}

/* Every directory; a failed strip does not stop the reads after it. */
void readAll(TIFFHandle *h, ScenarioRun &run)
{
    int pages = 0;
    do
        readPage(h, pages++, run);
    while (TIFFReadDirectory(h));
    run.check(pages == kPages);
}

/* Reads back what a write left: whole pages only, in chain order. */
void readBack(const std::vector<uint8_t> &bytes, ScenarioRun &run)
{
    FaultStream stream(bytes);
    TIFFHandle *h = stream.open("r");
    if (h == nullptr)
        return;
    do {
        ScenarioRun page;
        if (!readPage(h, run.pagesRead, page))
            break;
        run.delivered.insert(page.delivered.begin(), page.delivered.end());
        run.pagesRead++;
    } while (TIFFReadDirectory(h));
    TIFFClose(h);
}

void add(FaultTally &total, const FaultTally &t)
{
    total.points += t.points;
    total.survived += t.survived;
}

void readScenarios(const Layout &l, FaultTally &total, const char *kind = "",
                   std::vector<uint8_t> file = {})
{
    if (file.empty())
        file = makeFile(l, kPages);
    for (const char *mode : {"r", "rm"}) {
        Scenario read{[mode](FaultStream &s, ScenarioRun &run) {
                          TIFFHandle *h = s.open(mode);
                          if (run.check(h != nullptr))
                              readAll(h, run);
                          TIFFClose(h);
                      },
                      nullptr};
        add(total, runFaultPoints(std::string("read ") + kind + mode + " " + l.name, file, read));
    }
}

void writeScenarios(const Layout &l, FaultTally &total, const char *mode = "w")
{
    Scenario write{[&l, mode](FaultStream &s, ScenarioRun &run) {
                       TIFFHandle *h = s.open(mode);
                       if (run.check(h != nullptr))
                           writePages(h, l, 0, run);
                       TIFFClose(h);
                   },
                   readBack};
    const std::string how = mode[1] == '\0' ? "write " : std::string("write '") + mode + "' ";
    add(total, runFaultPoints(how + l.name, {}, write));
    if (mode[1] != '\0')
        return;  // the variant modes write only
    Scenario append{[&l](FaultStream &s, ScenarioRun &run) {
                        run.safePages = kPages - 1;  // already in the file
                        TIFFHandle *h = s.open("a");
                        if (run.check(h != nullptr))
                            writePages(h, l, kPages - 1, run);
                        TIFFClose(h);
                    },
                    readBack};
    add(total, runFaultPoints(std::string("append ") + l.name, makeFile(l, kPages - 1), append));
}

/* A private EXIF directory, unlinked until the next page names it. */
bool writeExif(TIFFHandle *h, uint64_t *offset)
{
    size_t count = 0;
    const FieldInfo *exif = _TIFFGetExifFieldInfo(&count);
    _TIFFSetupFieldInfo(h, exif, count);
    const bool ok =
        TIFFSetField(h, TAG_EXPOSURE_TIME, 0.125) && TIFFWriteCustomDirectory64(h, offset);
    TIFFCreateDirectory(h);
    return ok;
}

/* Page 1 with an EXIF directory, a SubIFD and a checkpoint on the way;
 * its SubIFD; then page 2. */
void writeStructured(TIFFHandle *h, const Layout &l, ScenarioRun &run)
{
    uint64_t exif = 0;
    uint32_t slot = 0;
    if (!run.check(writeExif(h, &exif)) || !run.check(setFields(h, l)) ||
        !run.check(TIFFSetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, exif) == 1) ||
        !run.check(TIFFSetField(h, TAG_SUB_IFD, 1, &slot) == 1) ||
        !run.check(writeImage(h, l, 0)) || !run.check(TIFFCheckpointDirectory(h) == 1) ||
        !run.check(TIFFSetField(h, TAG_ARTIST, "after the checkpoint") == 1) ||
        !run.check(TIFFWriteDirectory(h) == 1))
        return;
    run.safePages++;
    if (!run.check(setFields(h, l)) || !run.check(writeImage(h, l, 1)) ||
        !run.check(TIFFWriteDirectory(h) == 1))
        return;
    writePages(h, l, 2, run);
}

void structuredScenarios(FaultTally &total)
{
    const Layout &l = kLayouts[5];  // LZW with the predictor
    for (const char *mode : {"w", "w8"}) {
        Scenario write{[&l, mode](FaultStream &s, ScenarioRun &run) {
                           TIFFHandle *h = s.open(mode);
                           if (run.check(h != nullptr))
                               writeStructured(h, l, run);
                           TIFFClose(h);
                       },
                       readBack};
        add(total, runFaultPoints(std::string("write exif subifd checkpoint ") + mode, {}, write));
    }
    Scenario rewrite{[](FaultStream &s, ScenarioRun &run) {
                         run.safePages = kPages;  // the pixels stay as they were
                         TIFFHandle *h = s.open("r+");
                         if (run.check(h != nullptr) && run.check(TIFFSetDirectory(h, 1) == 1) &&
                             run.check(TIFFSetField(h, TAG_ARTIST, "rewritten") == 1))
                             run.check(TIFFRewriteDirectory(h) == 1);
                         TIFFClose(h);
                     },
                     readBack};
    add(total, runFaultPoints("rewrite", makeFile(l, kPages), rewrite));
}

/* Scanlines and raw strips of the current page. */
void readRows(TIFFHandle *h, int page, ScenarioRun &run)
{
    const std::string prefix = "page " + std::to_string(page);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(h)));
    for (uint32_t r = 0; r < kLength; r++)
        if (run.check(TIFFReadScanline(h, row.data(), r, 0) == 1))
            run.add(prefix + " row " + std::to_string(r), row.data(), row.size());
    std::vector<uint8_t> raw(4096);
    const int32_t got = TIFFReadRawStrip(h, 1, raw.data(), int32_t(raw.size()));
    if (run.check(got > 0))
        run.add(prefix + " raw strip 1", raw.data(), size_t(got));
}

/* Directories visited out of order, a SubIFD and an EXIF directory. */
void navigate(TIFFHandle *h, ScenarioRun &run)
{
    // The structured file: two pages in the main chain, a SubIFD of the first.
    if (!run.check(TIFFNumberOfDirectories(h) == 2))
        return;
    for (uint16_t index : {1, 0, 1})
        if (run.check(TIFFSetDirectory(h, index) == 1))
            readRows(h, index, run);
    uint32_t *subIfds = nullptr;
    uint16_t count = 0;
    uint64_t exif = 0;
    if (run.check(TIFFSetDirectory(h, 0) == 1) &&
        run.check(TIFFGetField(h, TAG_SUB_IFD, &count, &subIfds) == 1 && count == 1)) {
        const uint32_t sub = subIfds[0];
        run.check(TIFFGetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, &exif) == 1);
        if (run.check(TIFFSetSubDirectory(h, sub) == 1))
            readRows(h, 10, run);
    }
    float exposure = 0;
    if (exif != 0 && run.check(TIFFReadEXIFDirectory64(h, exif) == 1) &&
        run.check(TIFFGetField(h, TAG_EXPOSURE_TIME, &exposure) == 1))
        run.add("exposure", &exposure, sizeof exposure);
}

void navigateScenario(FaultTally &total)
{
    for (const char *kind : {"w", "w8"}) {
        FaultStream made;
        ScenarioRun written;
        TIFFHandle *w = made.open(kind);
        writeStructured(w, kLayouts[5], written);
        TIFFClose(w);
        for (const char *mode : {"r", "rm"}) {
            Scenario visit{[mode](FaultStream &s, ScenarioRun &run) {
                               TIFFHandle *h = s.open(mode);
                               if (run.check(h != nullptr))
                                   navigate(h, run);
                               TIFFClose(h);
                           },
                           nullptr};
            add(total,
                runFaultPoints(std::string("navigate ") + kind + " " + mode, made.bytes, visit));
        }
    }
}

/* The whole image, then strip by strip or tile by tile, each attempted
 * whatever became of the others. */
void renderAll(TIFFHandle *h, ScenarioRun &run)
{
    std::vector<uint32_t> raster(kWidth * kLength);
    if (run.check(TIFFReadRGBAImage(h, kWidth, kLength, raster.data(), 1) == 1))
        run.add("image", raster.data(), raster.size() * 4);
    const bool tiled = TIFFIsTiled(h) != 0;
    const uint32_t step = tiled ? 16 : kRowsPerStrip;
    for (uint32_t row = 0; row < kLength; row += step) {
        for (uint32_t col = 0; col < (tiled ? kWidth : 1); col += 16) {
            std::fill(raster.begin(), raster.end(), 0u);
            const int ok = tiled ? TIFFReadRGBATile(h, col, row, raster.data())
                                 : TIFFReadRGBAStrip(h, row, raster.data());
            if (run.check(ok == 1))
                run.add("at " + std::to_string(row) + "," + std::to_string(col), raster.data(),
                        tiled ? 16 * 16 * 4 : kWidth * step * 4);
        }
    }
}

/* Tiles in the mapped file, strips read through the client procedures. */
void renderScenarios(FaultTally &total)
{
    for (size_t i = 0; i < kColourModelCount; i++) {
        for (bool tiled : {false, true}) {
            const char *mode = tiled ? "r" : "rm";
            Scenario render{[mode](FaultStream &s, ScenarioRun &run) {
                                TIFFHandle *h = s.open(mode);
                                if (run.check(h != nullptr))
                                    renderAll(h, run);
                                TIFFClose(h);
                            },
                            nullptr};
            const std::string name =
                std::string("rgba ") + kColourModels[i].name + (tiled ? " tiles" : " strips");
            add(total, runFaultPoints(name, makeColourFile(kColourModels[i], tiled), render));
        }
    }
}

/* The dump writes to a file of its own; what it prints is the dump
 * tests' business, that it survives every failure is this one's. */
void dumpScenario(FaultTally &total)
{
    Scenario dump{[](FaultStream &s, ScenarioRun &run) {
                      TIFFHandle *h = s.open("r");
                      FILE *out = tmpfile();
                      if (run.check(h != nullptr && out != nullptr)) {
                          do
                              TIFFPrintDirectory(h, out,
                                                 DUMP_STRIP_TABLE | DUMP_CURVES | DUMP_COLOR_MAP);
                          while (TIFFReadDirectory(h));
                      }
                      if (out != nullptr)
                          fclose(out);
                      TIFFClose(h);
                  },
                  nullptr};
    add(total, runFaultPoints("dump palette", makeColourFile(kColourModels[5], false), dump));
    add(total, runFaultPoints("dump g3-2d", makeFile(kLayouts[8], kPages), dump));
}

#ifdef RK_HAVE_EXTRA_CODECS
/* The optional codec module: zlib, libzstd and libjpeg allocate on their
 * own behalf (zlib and libzstd through the wrappers), their I/O is the
 * library's. */
const Layout kExtraLayouts[] = {
    {"deflate", COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL, 0, 8, false, Pixels::Grey},
    {"deflate-tiles", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0, 8, true, Pixels::Grey},
    {"jpeg-tiles", COMPRESSION_JPEG, 0, 0, 8, true, Pixels::Grey},
    {"zstd", COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL, 0, 8, false, Pixels::Grey},
};

void extraCodecScenarios(FaultTally &total)
{
    TIFFRegisterExtraCODECs();
    for (const Layout &l : kExtraLayouts) {
        readScenarios(l, total);
        writeScenarios(l, total);
    }
}
#endif

/* One test, so that the lines and the total come out together. */
/* A little-endian BigTIFF file whose last directory links back to the
 * first or past the end: its pages still read whole. */
std::vector<std::vector<uint8_t>> hostileBigTiff(const std::vector<uint8_t> &clean)
{
    auto word = [](const std::vector<uint8_t> &f, uint64_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; i--)
            v = v << 8 | f[size_t(at) + size_t(i)];
        return v;
    };
    auto put = [](std::vector<uint8_t> f, uint64_t at, uint64_t v) {
        for (int i = 0; i < 8; i++)
            f[size_t(at) + size_t(i)] = uint8_t(v >> (8 * i));
        return f;
    };
    const uint64_t first = word(clean, 8);
    uint64_t dir = first, link = 0;
    for (int i = 0; i < kPages && dir != 0 && dir + 8 <= clean.size(); i++) {
        link = dir + 8 + 20 * word(clean, dir);
        if (link + 8 > clean.size())
            return {};
        dir = word(clean, link);
    }
    return {put(clean, link, first), put(clean, link, uint64_t(1) << 50)};
}

/* BigTIFF through the 64-bit procedures: written in both byte orders, and
 * read back from a file made without failures and from hostile ones. */
void bigTiffScenarios(FaultTally &total)
{
    for (const Layout *l : {&kLayouts[5], &kLayouts[11]}) {
        writeScenarios(*l, total, "w8");
        writeScenarios(*l, total, "w8b");
        FaultStream clean;
        TIFFHandle *h = clean.open("w8");
        ScenarioRun written;
        if (h != nullptr)
            writePages(h, *l, 0, written);
        TIFFClose(h);
        readScenarios(*l, total, "BigTIFF ", clean.bytes);
        for (const std::vector<uint8_t> &hostile : hostileBigTiff(clean.bytes))
            readScenarios(*l, total, "hostile BigTIFF ", hostile);
    }
}

TEST(FaultScenarios, EveryFailurePointOfEveryCodec)
{
    FaultTally total;
    for (size_t i = 0; i < kLayoutCount; i++) {
        const Layout &l = kLayouts[i];
        readScenarios(l, total);
        if (l.pixels != Pixels::Raw)
            writeScenarios(l, total);
    }
    // Big-endian files swap every value on the way out.
    writeScenarios(kLayouts[5], total, "wb");
    writeScenarios(kLayouts[11], total, "wb");
    bigTiffScenarios(total);
#ifdef RK_HAVE_EXTRA_CODECS
    extraCodecScenarios(total);
#endif
    structuredScenarios(total);
    navigateScenario(total);
    renderScenarios(total);
    dumpScenario(total);
    printf("faults: total: %llu failure points, %llu survived\n", (unsigned long long)total.points,
           (unsigned long long)total.survived);
    EXPECT_EQ(total.points, total.survived);
}

}  // namespace
