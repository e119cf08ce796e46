// Every failure point of reading, rendering, writing and dumping files,
// per codec: see fault_harness.h for what counts as surviving one.
#include <gtest/gtest.h>

#include <cstdio>

#include "faults/fault_harness.h"
#include "rastkit.h"
#include "rastkit_rgba.h"

namespace {

constexpr int kPages = 3;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kLength = 16;
constexpr uint32_t kRowsPerStrip = 4;

struct Layout {
    const char *name;
    uint16_t compression;
    uint16_t predictor;  // 0: not set
    uint32_t group3;     // Group3Options, for Compression 3
    uint16_t bits;       // 1 for the fax codecs
    bool tiled;
};

const Layout kLayouts[] = {
    {"none", COMPRESSION_NONE, 0, 0, 8, false},
    {"none-tiles", COMPRESSION_NONE, 0, 0, 8, true},
    {"packbits", COMPRESSION_PACKBITS, 0, 0, 8, false},
    {"packbits-tiles", COMPRESSION_PACKBITS, 0, 0, 8, true},
    {"lzw", COMPRESSION_LZW, PREDICTOR_NONE, 0, 8, false},
    {"lzw-predictor", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, false},
    {"lzw-predictor-tiles", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, true},
    {"g3-1d", COMPRESSION_CCITT_FAX3, 0, 0, 1, false},
    {"g3-2d", COMPRESSION_CCITT_FAX3, 0, GROUP3_OPTIONS_2D_ENCODING, 1, false},
    {"g4", COMPRESSION_CCITT_FAX4, 0, 0, 1, false},
};

uint32_t rowBytes(const Layout &l) { return kWidth * l.bits / 8; }

std::vector<uint8_t> pageRow(const Layout &l, int page, uint32_t row)
{
    std::vector<uint8_t> bytes(rowBytes(l));
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t((i / 4 + row + uint32_t(page)) * 37);
    return bytes;
}

bool setFields(TIFFHandle *h, const Layout &l)
{
    bool ok = TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth) &&
        TIFFSetField(h, TAG_IMAGE_LENGTH, kLength) &&
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(l.bits)) &&
        TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 1) &&
        TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK) &&
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG) &&
        TIFFSetField(h, TAG_COMPRESSION, int(l.compression));
    if (ok && l.predictor != 0)
        ok = TIFFSetField(h, TAG_PREDICTOR, int(l.predictor));
    if (ok && l.group3 != 0)
        ok = TIFFSetField(h, TAG_GROUP3_OPTIONS, l.group3);
    if (ok && l.tiled)
        return TIFFSetField(h, TAG_TILE_WIDTH, 16u) && TIFFSetField(h, TAG_TILE_LENGTH, 16u);
    return ok && TIFFSetField(h, TAG_ROWS_PER_STRIP, kRowsPerStrip);
}

/* One tile row of 16 x 16 tiles from the page pattern. */
std::vector<uint8_t> tileBytes(const Layout &l, int page, uint32_t tile)
{
    std::vector<uint8_t> bytes;
    for (uint32_t row = 0; row < 16; row++) {
        const std::vector<uint8_t> r = pageRow(l, page, row);
        bytes.insert(bytes.end(), r.begin() + tile * 16, r.begin() + tile * 16 + 16);
    }
    return bytes;
}

bool writeImage(TIFFHandle *h, const Layout &l, int page)
{
    if (l.tiled) {
        for (uint32_t t = 0; t < kWidth / 16; t++) {
            std::vector<uint8_t> tile = tileBytes(l, page, t);
            if (TIFFWriteEncodedTile(h, t, tile.data(), int32_t(tile.size())) !=
                int32_t(tile.size()))
                return false;
        }
        return true;
    }
    for (uint32_t row = 0; row < kLength; row++) {
        std::vector<uint8_t> bytes = pageRow(l, page, row);
        if (TIFFWriteScanline(h, bytes.data(), row, 0) != 1)
            return false;
    }
    return true;
}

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

/* Every strip or tile of every directory, as the codec decodes it. */
void readAll(TIFFHandle *h, ScenarioRun &run)
{
    int pages = 0;
    do {
        const bool tiled = TIFFIsTiled(h) != 0;
        const uint32_t n = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
        const int32_t size = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
        std::vector<uint8_t> buffer(size_t(size > 0 ? size : 0));
        for (uint32_t i = 0; i < n; i++) {
            const int32_t got = tiled ? TIFFReadEncodedTile(h, i, buffer.data(), size)
                                      : TIFFReadEncodedStrip(h, i, buffer.data(), size);
            if (!run.check(got == size))
                return;
            run.add(buffer.data(), buffer.size());
        }
        pages++;
    } while (TIFFReadDirectory(h));
    run.check(pages == kPages);
}

std::vector<uint8_t> makeFile(const Layout &l, int pages)
{
    FaultStream stream;
    TIFFHandle *h = stream.open("w");
    ScenarioRun run;
    for (int page = 0; page < pages; page++) {
        setFields(h, l);
        writeImage(h, l, page);
        TIFFWriteDirectory(h);
    }
    TIFFClose(h);
    return stream.bytes;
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
        const size_t before = page.transcript.size();
        const bool tiled = TIFFIsTiled(h) != 0;
        const uint32_t n = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
        const int32_t size = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
        std::vector<uint8_t> buffer(size_t(size > 0 ? size : 0));
        for (uint32_t i = 0; i < n && page.ok; i++) {
            const int32_t got = tiled ? TIFFReadEncodedTile(h, i, buffer.data(), size)
                                      : TIFFReadEncodedStrip(h, i, buffer.data(), size);
            if (page.check(got == size))
                page.add(buffer.data(), buffer.size());
        }
        if (!page.ok || page.transcript.size() == before)
            break;
        run.add(page.transcript.data(), page.transcript.size());
        run.pagesRead++;
    } while (TIFFReadDirectory(h));
    TIFFClose(h);
}

void add(FaultTally &total, const FaultTally &t)
{
    total.points += t.points;
    total.survived += t.survived;
}

void readScenarios(const Layout &l, FaultTally &total)
{
    const std::vector<uint8_t> file = makeFile(l, kPages);
    for (const char *mode : {"r", "rm"}) {
        Scenario read{[mode](FaultStream &s, ScenarioRun &run) {
                          TIFFHandle *h = s.open(mode);
                          if (run.check(h != nullptr))
                              readAll(h, run);
                          TIFFClose(h);
                      },
                      nullptr};
        add(total, runFaultPoints(std::string("read ") + mode + " " + l.name, file, read));
    }
}

void writeScenarios(const Layout &l, FaultTally &total)
{
    Scenario write{[&l](FaultStream &s, ScenarioRun &run) {
                       TIFFHandle *h = s.open("w");
                       if (run.check(h != nullptr))
                           writePages(h, l, 0, run);
                       TIFFClose(h);
                   },
                   readBack};
    add(total, runFaultPoints(std::string("write ") + l.name, {}, write));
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

/* One test, so that the lines and the total come out together. */
TEST(FaultScenarios, EveryFailurePointOfEveryCodec)
{
    FaultTally total;
    for (const Layout &l : kLayouts) {
        readScenarios(l, total);
        writeScenarios(l, total);
    }
    printf("faults: total: %llu failure points, %llu survived\n", (unsigned long long)total.points,
           (unsigned long long)total.survived);
    EXPECT_EQ(total.points, total.survived);
}

}  // namespace
