// The fax encoder's streams are pinned: every scheme, on varied images
// (text, dither noise, checkerboard, long runs, every width modulo 64,
// one-row and one-pixel-wide images), must write exactly the bytes it
// wrote when the checksums below were recorded.  Faster row coders may
// change how the runs are found, never which codes come out.
#include "fax_fixture.h"

namespace {

uint64_t fnv1a(uint64_t h, const std::vector<uint8_t> &bytes)
{
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

struct Scheme {
    const char *name;
    uint16_t compression;
    uint32_t options;
    double yResolution; /* 300 dpi gives K = 4 for Group 3 2-D */
};

const Scheme kSchemes[] = {
    {"rle", COMPRESSION_CCITT_RLE, 0, 0},
    {"rlew", COMPRESSION_CCITT_RLEW, 0, 0},
    {"g3-1d", COMPRESSION_CCITT_FAX3, 0, 0},
    {"g3-2d-k2", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, 0},
    {"g3-2d-k4-fill", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS,
     300},
    {"g4", COMPRESSION_CCITT_FAX4, 0, 0},
};

std::vector<uint8_t> encodeWith(const Scheme &s, const Bitmap &img)
{
    FaxHandle h(s.compression, img.width, img.rows, s.options);
    if (s.yResolution > 0) {
        EXPECT_TRUE(TIFFSetField(h.get(), TAG_Y_RESOLUTION, s.yResolution));
    }
    return h.encode(img, true);
}

/* Random noise with a density that changes by row, from sparse to dense. */
Bitmap noiseImage(uint32_t w, uint32_t r, unsigned seed)
{
    Bitmap img(w, r);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < r; y++) {
        const unsigned density = 1 + (y * 37) % 255;
        for (uint32_t x = 0; x < w; x++)
            img.set(x, y, rng() % 256 < density);
    }
    return img;
}

/* The images of one checksum, by name. */
std::vector<Bitmap> imageSet(const std::string &name)
{
    if (name == "text")
        return {textImage(1728, 300, 7), textImage(2480, 64, 8)};
    if (name == "noise")
        return {noiseImage(997, 60, 3), ditherImage(512, 40, 4)};
    if (name == "checker")
        return {alternatingImage(333, 9)};
    if (name == "long-runs")
        return {longRunImage(6000, 6), Bitmap(2623, 3, 0xFF)};
    if (name == "one-row")
        return {noiseImage(1728, 1, 5), textImage(300, 1, 6)};
    if (name == "tall")
        return {noiseImage(1, 400, 9), noiseImage(3, 300, 10)};
    std::vector<Bitmap> widths; /* every width modulo 64, in one and two words and more */
    for (uint32_t w = 1; w <= 200; w++)
        widths.push_back(w % 3 ? noiseImage(w, 4, w) : textImage(w, 4, w));
    return widths;
}

// Recorded from the encoder as it was before its row coders were rewritten.
struct Pinned {
    const char *scheme;
    const char *images;
    uint64_t checksum;
};

const Pinned kPinned[] = {
    {"rle", "text", 0xD3439763B6A15F78ull},
    {"rle", "noise", 0xF98ADEAABB05B22Cull},
    {"rle", "checker", 0xA332B491015857F5ull},
    {"rle", "long-runs", 0xCEF244EF0C13968Cull},
    {"rle", "one-row", 0x1ED3452E9EAA04B8ull},
    {"rle", "tall", 0x3CA48DB70378AD41ull},
    {"rle", "widths", 0xE301270C3ACA6C40ull},
    {"rlew", "text", 0x7ABBDA4455322EA4ull},
    {"rlew", "noise", 0x8E17F1857BC238AEull},
    {"rlew", "checker", 0x6B014555A3969C0Dull},
    {"rlew", "long-runs", 0xBAECB572BDDB3FD4ull},
    {"rlew", "one-row", 0x0B65D0B4501721B0ull},
    {"rlew", "tall", 0x2BC037A036BC4143ull},
    {"rlew", "widths", 0x1730C4F7335CB2B6ull},
    {"g3-1d", "text", 0x74A1E9BFB4B0D248ull},
    {"g3-1d", "noise", 0xF9130CC8193DF36Aull},
    {"g3-1d", "checker", 0x78B55991C26B8271ull},
    {"g3-1d", "long-runs", 0xC8925D4756DA2402ull},
    {"g3-1d", "one-row", 0xAC46A5EE1E53E626ull},
    {"g3-1d", "tall", 0xA5E88E0B33B7239Cull},
    {"g3-1d", "widths", 0x8965DF05F69BE9B3ull},
    {"g3-2d-k2", "text", 0x50D2B211635D4958ull},
    {"g3-2d-k2", "noise", 0x0F2EDBB61CFAD707ull},
    {"g3-2d-k2", "checker", 0xEB28615CDF4DEF88ull},
    {"g3-2d-k2", "long-runs", 0xD30769F006BE3EB2ull},
    {"g3-2d-k2", "one-row", 0x2280F47985B8910Cull},
    {"g3-2d-k2", "tall", 0x4946DEA4A4E0D4B7ull},
    {"g3-2d-k2", "widths", 0x2A11528AFCABF896ull},
    {"g3-2d-k4-fill", "text", 0x14539D1A36014FD7ull},
    {"g3-2d-k4-fill", "noise", 0x6F47A30D3EF8E6C4ull},
    {"g3-2d-k4-fill", "checker", 0xF070FE9554687979ull},
    {"g3-2d-k4-fill", "long-runs", 0xBA2415B444E15EA1ull},
    {"g3-2d-k4-fill", "one-row", 0xE701CBA2240282F6ull},
    {"g3-2d-k4-fill", "tall", 0x16129390858B6FBDull},
    {"g3-2d-k4-fill", "widths", 0xA655260BD58CFF37ull},
    {"g4", "text", 0x923FE27AB156633Aull},
    {"g4", "noise", 0xF3DCB6189C5327A1ull},
    {"g4", "checker", 0xF8587E68B91DB00Dull},
    {"g4", "long-runs", 0x025948303E1563D5ull},
    {"g4", "one-row", 0xB699B69BF534FF33ull},
    {"g4", "tall", 0x345C704A7A86FA30ull},
    {"g4", "widths", 0x887E760FFD7A8EC8ull},
};

TEST(FaxStream, EncoderOutputIsPinned)
{
    for (const Pinned &p : kPinned) {
        const Scheme *scheme = nullptr;
        for (const Scheme &s : kSchemes)
            if (std::string(s.name) == p.scheme)
                scheme = &s;
        ASSERT_NE(nullptr, scheme) << p.scheme;
        uint64_t h = kFnvStart;
        for (const Bitmap &img : imageSet(p.images))
            h = fnv1a(h, encodeWith(*scheme, img));
        EXPECT_EQ(p.checksum, h) << p.scheme << " on " << p.images;
    }
}

}  // namespace
