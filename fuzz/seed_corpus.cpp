// seed_corpus.cpp - writes the seed corpus of every fuzz target with the
// library's own writer: `fuzz_seed_corpus OUTDIR` fills OUTDIR/<target>/.
// The read seeds are small files of every codec, layout and byte order;
// the codec seeds are a parameter header (decoder_harness.h) followed by a
// strip the encoder produced, or hand-made code streams for the codecs
// without an encoder; the write seeds are parameter sets.
#include "walkers/decoder_harness.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

std::string gOut;

void save(const std::string &target, const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string dir = gOut + "/" + target;
    mkdir(dir.c_str(), 0777);
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

struct Image {
    uint16_t scheme, option = 0, bits = 8, samples = 1, photometric = PHOTOMETRIC_MIN_IS_BLACK;
    uint32_t width = 24, height = 12;
    bool tiled = false, separate = false, big = false;
    bool bigTiff = false;       // written through the 64-bit open as BigTIFF
    uint32_t rowsPerStrip = 0;  // 0: the whole image in one strip
};

uint8_t pattern(size_t i) { return uint8_t((i * 7) ^ (i >> 3) ^ (i / 40 * 0x55)); }

void setCodec(TIFFHandle *h, const Image &im)
{
    TIFFSetField(h, TAG_COMPRESSION, int(im.scheme));
    if (im.scheme == COMPRESSION_LZW)
        TIFFSetField(h, TAG_PREDICTOR, int(im.option ? im.option : 1));
    if (im.scheme == COMPRESSION_LZW && im.option == PREDICTOR_FLOATING_POINT)
        TIFFSetField(h, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_IEEEFP);
    if (im.scheme == COMPRESSION_CCITT_FAX3)
        TIFFSetField(h, TAG_GROUP3_OPTIONS, uint32_t(im.option));
    if (im.scheme == COMPRESSION_ORLO_LOG || im.scheme == COMPRESSION_ORLO_LOG24)
        TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_16BIT);
}

// Writes one image and returns the file.
std::vector<uint8_t> writeImage(const Image &im)
{
    MemStream file;
    TIFFHandle *h = im.bigTiff ? file.openBig(im.big ? "w8b" : "w8", "fuzz.tif")
                               : file.open(im.big ? "wb" : "w", "fuzz.tif");
    if (h == nullptr)
        return {};
    TIFFSetField(h, TAG_IMAGE_WIDTH, im.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, im.height);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(im.bits));
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, int(im.samples));
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, int(im.photometric));
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, im.separate ? 2 : 1);
    if (im.tiled) {
        TIFFSetField(h, TAG_TILE_WIDTH, 16u);
        TIFFSetField(h, TAG_TILE_LENGTH, 16u);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, im.rowsPerStrip ? im.rowsPerStrip : im.height);
    }
    setCodec(h, im);
    if (im.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(size_t(1) << im.bits);
        for (size_t i = 0; i < map.size(); i++)
            map[i] = uint16_t(i * 65535 / (map.size() - 1));
        TIFFSetField(h, TAG_COLOR_MAP, map.data(), map.data(), map.data());
    }
    TIFFSetField(h, TAG_IMAGE_DESCRIPTION, "seed");
    uint32_t pieces = im.tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    int32_t size = im.tiled ? TIFFTileSize(h) : TIFFStripSize(h);
    std::vector<uint8_t> data(size > 0 ? size_t(size) : 0);
    for (uint32_t i = 0; i < pieces; i++) {
        for (size_t j = 0; j < data.size(); j++)
            data[j] = pattern(j + i);
        if (im.tiled)
            TIFFWriteEncodedTile(h, i, data.data(), size);
        else
            TIFFWriteEncodedStrip(h, i, data.data(), size);
    }
    TIFFWriteDirectory(h);
    TIFFClose(h);
    return file.bytes;
}

// The first stored strip of an image written with one strip.
std::vector<uint8_t> firstStrip(const Image &im)
{
    MemStream file(writeImage(im));
    TIFFHandle *h = file.open("r", "fuzz.tif");
    if (h == nullptr)
        return {};
    std::vector<uint8_t> raw(file.bytes.size());
    int32_t n = TIFFReadRawStrip(h, 0, raw.data(), int32_t(raw.size()));
    TIFFClose(h);
    raw.resize(n > 0 ? size_t(n) : 0);
    return raw;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* The `width` bytes at `at` of a little-endian file set to v (grown when
 * short). */
std::vector<uint8_t> patched(std::vector<uint8_t> file, size_t at, uint64_t v, int width)
{
    if (file.size() < at + size_t(width))
        file.resize(at + size_t(width));
    for (int i = 0; i < width; i++)
        file[at + size_t(i)] = uint8_t(v >> (8 * i));
    return file;
}

std::vector<uint8_t> patched64(std::vector<uint8_t> file, size_t at, uint64_t v)
{
    return patched(std::move(file), at, v, 8);
}

uint64_t littleWord(const std::vector<uint8_t> &file, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; i--)
        v = v << 8 | file[at + size_t(i)];
    return v;
}

/* Where the entry for `tag` of the first directory of a little-endian
 * file (classic or BigTIFF) lies, and that directory; false without one. */
bool findEntry(const std::vector<uint8_t> &file, uint16_t tag, size_t *at, uint64_t *dir)
{
    const bool big = file.size() >= 16 && file[2] == 43;
    const int countWidth = big ? 8 : 2, entrySize = big ? 20 : 12;
    if (file.size() < 8)
        return false;
    *dir = littleWord(file, big ? 8 : 4, big ? 8 : 4);
    if (*dir > file.size() - size_t(countWidth))
        return false;
    const uint64_t n = littleWord(file, size_t(*dir), countWidth);
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t entry = *dir + uint64_t(countWidth) + i * uint64_t(entrySize);
        if (entry > file.size() - size_t(entrySize))
            return false;
        if (littleWord(file, size_t(entry), 2) == tag) {
            *at = size_t(entry);
            return true;
        }
    }
    return false;
}

/* The entry for `tag` given another type and count (and value field, when
 * not null): where the 64-bit types do not belong, or with counts whose
 * byte sizes overflow 64 bits.  Field widths follow the file's kind. */
void saveRetyped(const std::string &name, const std::vector<uint8_t> &file, uint16_t tag,
                 uint16_t type, uint64_t count, const uint64_t *field = nullptr)
{
    size_t at = 0;
    uint64_t dir = 0;
    if (!findEntry(file, tag, &at, &dir))
        return;
    const int width = file[2] == 43 ? 8 : 4;
    std::vector<uint8_t> out = patched(patched(file, at + 2, type, 2), at + 4, count, width);
    if (field != nullptr)
        out = patched(std::move(out), at + 4 + size_t(width), *field, width);
    save("read", name, out);
}

/* Hostile 64-bit entries: in BigTIFF files a strip table whose byte size
 * wraps, IFD8 where SHORT is required, a SubIFD (IFD8) and a next link
 * that lead back to the directory itself; in a classic file the BigTIFF
 * types, which it cannot hold. */
void hostileEntrySeeds(const std::vector<uint8_t> &big, const std::vector<uint8_t> &classic)
{
    saveRetyped("bigtiff_hostile_product", big, TAG_STRIP_BYTE_COUNTS, LONG8,
                (uint64_t(1) << 61) + 1);
    saveRetyped("bigtiff_ifd8_rows_per_strip", big, TAG_ROWS_PER_STRIP, IFD8, 1);
    saveRetyped("bigtiff_ifd8_bits_per_sample", big, TAG_BITS_PER_SAMPLE, IFD8, 1);
    size_t at = 0;
    uint64_t dir = 0;
    if (findEntry(big, TAG_IMAGE_DESCRIPTION, &at, &dir)) {
        std::vector<uint8_t> loop = patched(big, at, TAG_SUB_IFD, 2);
        saveRetyped("bigtiff_subifd_loop", loop, TAG_SUB_IFD, IFD8, 1, &dir);
        const uint64_t n = littleWord(big, size_t(dir), 8);
        if (n < 100)
            save("read", "bigtiff_next_loop", patched64(big, size_t(dir + 8 + 20 * n), dir));
    }
    saveRetyped("classic_long8_strip_offsets", classic, TAG_STRIP_OFFSETS, LONG8, 1);
    saveRetyped("classic_ifd8_image_width", classic, TAG_IMAGE_WIDTH, IFD8, 1);
    saveRetyped("classic_slong8_rows_per_strip", classic, TAG_ROWS_PER_STRIP, SLONG8, 1);
}

/* BigTIFF files of both byte orders, strips and tiles, and little-endian
 * ones spoiled where a BigTIFF reader must be careful: an entry count
 * beyond 32 bits, a next link and a first directory far past the end, a
 * directory count beyond 16 bits. */
void bigTiffSeeds(const Image &base)
{
    for (uint16_t scheme : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        for (bool big : {false, true}) {
            Image grey = base;
            grey.scheme = scheme;
            grey.big = big;
            grey.bigTiff = true;
            Image tiled = grey;
            tiled.tiled = true;
            const std::string prefix =
                "bigtiff_" + std::to_string(scheme) + (big ? "_mm_" : "_ii_");
            save("read", prefix + "grey", writeImage(grey));
            save("read", prefix + "tiled", writeImage(tiled));
        }
    }
    Image grey = base;
    grey.bigTiff = true;
    const std::vector<uint8_t> file = writeImage(grey);
    if (file.size() < 16)
        return;
    uint64_t dir = 0;
    for (int i = 7; i >= 0; i--)
        dir = dir << 8 | file[8 + size_t(i)];
    if (dir > file.size())
        return;
    const size_t firstCount = size_t(dir) + 8 + 4; /* count of the first entry */
    save("read", "bigtiff_hostile_count", patched64(file, firstCount, uint64_t(1) << 36));
    save("read", "bigtiff_hostile_entries", patched64(file, size_t(dir), uint64_t(1) << 40));
    save("read", "bigtiff_hostile_first", patched64(file, 8, uint64_t(1) << 62));
    uint64_t entries = 0;
    for (int i = 7; i >= 0; i--)
        entries = entries << 8 | file[size_t(dir) + size_t(i)];
    if (entries < 100)
        save("read", "bigtiff_hostile_next",
             patched64(file, size_t(dir + 8 + 20 * entries), ~uint64_t(0) - 7));
    Image classic = base;
    hostileEntrySeeds(file, writeImage(classic));
}

void readSeeds()
{
    struct Case {
        const char *name;
        Image im;
    };
    Image base{COMPRESSION_NONE};
    for (uint16_t scheme : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS}) {
        for (bool big : {false, true}) {
            Image grey = base;
            grey.scheme = scheme;
            grey.big = big;
            Image rgb = grey;
            rgb.samples = 3;
            rgb.photometric = PHOTOMETRIC_RGB;
            Image planar = rgb;
            planar.separate = true;
            planar.rowsPerStrip = 4;
            Image tiled = grey;
            tiled.tiled = true;
            tiled.bits = 16;
            Image palette = grey;
            palette.bits = 4;
            palette.photometric = PHOTOMETRIC_PALETTE;
            std::string prefix = std::to_string(scheme) + (big ? "_mm_" : "_ii_");
            for (const Case &c : {Case{"grey", grey}, Case{"rgb", rgb}, Case{"rgb_planar", planar},
                                  Case{"tiled16", tiled}, Case{"palette", palette}})
                save("read", prefix + c.name, writeImage(c.im));
        }
    }
    Image lzw2 = base;
    lzw2.scheme = COMPRESSION_LZW;
    lzw2.option = PREDICTOR_HORIZONTAL;
    save("read", "lzw_predictor", writeImage(lzw2));
    for (uint16_t scheme : {COMPRESSION_CCITT_RLE, COMPRESSION_CCITT_RLEW, COMPRESSION_CCITT_FAX3,
                            COMPRESSION_CCITT_FAX4}) {
        Image fax = base;
        fax.scheme = scheme;
        fax.bits = 1;
        fax.photometric = PHOTOMETRIC_MIN_IS_WHITE;
        fax.width = 64;
        save("read", "fax_" + std::to_string(scheme), writeImage(fax));
    }
    Image logl = base;
    logl.scheme = COMPRESSION_ORLO_LOG;
    logl.bits = 16;
    logl.photometric = PHOTOMETRIC_LOGL;
    save("read", "logl", writeImage(logl));
    Image luv = logl;
    luv.scheme = COMPRESSION_ORLO_LOG24;
    luv.samples = 3;
    luv.photometric = PHOTOMETRIC_LOGLUV;
    save("read", "logluv24", writeImage(luv));
    bigTiffSeeds(base);
}

void codecSeeds()
{
    using rkfuzz::decoderHeader;
    // LZW: bits index 0 is 8, 1 is 16 (see fuzz_lzw.cpp); option1 picks the predictor.
    for (uint16_t predictor : {1, 2, 3}) {
        Image im{COMPRESSION_LZW, predictor, uint16_t(predictor == 3 ? 32 : 8)};
        uint8_t bitsIndex = predictor == 3 ? 2 : 0;
        save("lzw", "predictor" + std::to_string(predictor),
             concat(decoderHeader(0, 23, 11, 11, bitsIndex, uint8_t(predictor - 1), 0),
                    firstStrip(im)));
    }
    save("packbits", "grey",
         concat(decoderHeader(0, 23, 11, 11, 0, 0, 0), firstStrip({COMPRESSION_PACKBITS})));
    struct Fax {
        const char *target;
        uint16_t scheme, option;
    };
    for (Fax f : {Fax{"fax_rle", COMPRESSION_CCITT_RLE, 0},
                  {"fax_rlew", COMPRESSION_CCITT_RLEW, 0},
                  {"fax_g3", COMPRESSION_CCITT_FAX3, 0},
                  {"fax_g3", COMPRESSION_CCITT_FAX3, 1},
                  {"fax_g3", COMPRESSION_CCITT_FAX3, 5},
                  {"fax_g4", COMPRESSION_CCITT_FAX4, 0}}) {
        Image im{f.scheme, f.option, 1};
        im.width = 100;
        im.photometric = PHOTOMETRIC_MIN_IS_WHITE;
        save(f.target, "options" + std::to_string(f.option),
             concat(decoderHeader(0, 99, 11, 11, 0, uint8_t(f.option), 0xFF), firstStrip(im)));
    }
    Image logl{COMPRESSION_ORLO_LOG, 0, 16};
    logl.photometric = PHOTOMETRIC_LOGL;
    save("logluv", "logl", concat(decoderHeader(0, 23, 11, 11, 0, 4 + 0, 1), firstStrip(logl)));
    Image luv = logl;
    luv.scheme = COMPRESSION_ORLO_LOG24;
    luv.samples = 3;
    luv.photometric = PHOTOMETRIC_LOGLUV;
    save("logluv", "luv24",
         concat(decoderHeader(0, 23, 11, 11, 0x20, 1 + 2 + 4, 1), firstStrip(luv)));
    luv.scheme = COMPRESSION_ORLO_LOG;
    save("logluv", "luv32", concat(decoderHeader(0, 23, 11, 11, 0x20, 2 + 4, 1), firstStrip(luv)));
}

// NeXT and ThunderScan have no encoder: hand-made rows of each code.
void legacySeeds()
{
    // 16 pixels of 2 bits: a literal row, a span, runs.
    std::vector<uint8_t> next = rkfuzz::decoderHeader(0, 15, 2, 2, 0, 0, 0);
    for (uint8_t b : {0x00, 0x1B, 0xE4, 0x00, 0xFF, 0x40, 0x00, 0x01, 0x00, 0x02, 0x12, 0x34, 0xC5,
                      0x03, 0x48, 0x80})
        next.push_back(b);
    save("next", "rows", next);
    // 8 pixels of 4 bits: raw, run, 2-bit and 3-bit deltas.
    std::vector<uint8_t> thunder = rkfuzz::decoderHeader(0, 7, 1, 1, 0, 0, 0);
    for (uint8_t b : {0xC7, 0x03, 0x66, 0x9F, 0xC1, 0x01, 0xC0, 0x01, 0x02, 0xC8, 0x45})
        thunder.push_back(b);
    save("thunderscan", "rows", thunder);
}

void writeSeeds()
{
    const std::vector<std::vector<uint8_t>> params = {
        {0x00, 23, 11, 3, 0x03, 0, 4, 'a', 'b', 'c', 'd', 1, 2, 3, 4, 5, 6, 7, 8},
        {0x21, 40, 20, 7, 0x24, 2, 0, 9, 9, 9, 9, 200, 100, 50},
        {0x02, 33, 33, 5, 0x14, 1, 3, 'x', 'y', 'z', 0, 0, 0, 255, 255},
        {0x1C, 70, 9, 2, 0x00, 0, 0, 0xAA, 0x55, 0x00, 0xFF},
        {0x05, 17, 5, 4, 0x35, 3, 0, 1, 1, 1, 2, 2, 2, 3},
        {0x20, 12, 6, 1, 0x05, 4, 2, 'h', 'i', 0x3F, 0x80, 0, 0, 0x40, 0},
    };
    for (size_t i = 0; i < params.size(); i++)
        save("write", "params" + std::to_string(i), params[i]);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    gOut = argv[1];
    mkdir(gOut.c_str(), 0777);
    rkfuzz::quietMessages();
    readSeeds();
    codecSeeds();
    legacySeeds();
    writeSeeds();
    return 0;
}
