// Strip and tile geometry: indices, counts, decoded sizes, the packed YCbCr
// layout, overflow and divisor guards, and the default strip / tile sizes.
#include <gtest/gtest.h>

#include "support/blank_handle.h"
#include "support/open_handle.h"
#include "support/messages.h"

namespace {

// Checks sizes, counts and indices that the library works out from directory values. The tests
// store those values straight into a BlankHandle through setImage and setYCbCr; the one that
// writes data goes through an OpenHandle and TIFFSetField instead. A MessageCapture is set up
// before a call that may be refused, because a result of 0 can also be a real index and the
// message under kFile then tells the two apart. Values stay in a handle from one check to the
// next, so the steps inside a test depend on their order.
const char *const kFile = BlankHandle::kName;

// Sets five fields and leaves the rest alone. RowsPerStrip, the tile sizes and the photometric
// value keep what an earlier step gave them, so a test that reuses a handle must reset those
// itself.
void setImage(BlankHandle &h, uint32_t width, uint32_t length, uint16_t bits, uint16_t spp,
              uint16_t planar = PLANAR_CONFIGURATION_CONTIG)
{
    h.dir().imageWidth = width;
    h.dir().imageLength = length;
    h.dir().bitsPerSample = bits;
    h.dir().samplesPerPixel = spp;
    h.dir().planarConfig = planar;
}

// Stores the horizontal and vertical factors unchecked, which lets the tests plant a zero. Setting
// HF_UPSAMPLING later turns the packed layout off again without touching these fields.
void setYCbCr(BlankHandle &h, uint16_t hs, uint16_t vs)
{
    h.dir().photometric = PHOTOMETRIC_YCBCR;
    h.dir().ycbcrSubsampling[0] = hs;
    h.dir().ycbcrSubsampling[1] = vs;
}

TEST(StripGeometry, CountsAndIndicesPlaneByPlane)
{
    BlankHandle h;
    setImage(h, 10, 100, 8, 3, PLANAR_CONFIGURATION_SEPARATE);
    EXPECT_EQ(TIFFNumberOfStrips(h.get()), 3u);  // RowsPerStrip unset: one strip per plane
    h.dir().rowsPerStrip = 16;
    // 100 rows in strips of 16 round up to 7 strips per plane, times 3 planes.
    EXPECT_EQ(TIFFNumberOfStrips(h.get()), 21u);
    // The step from one plane to the next. Row 50 lies in strip 50 / 16 = 3 of its plane, and
    // plane 2 starts at 2 x 7, which gives 17; row 99 is in the last strip of plane 0.
    h.dir().stripsPerImage = 7;
    EXPECT_EQ(TIFFComputeStrip(h.get(), 50, 2), 17u);
    EXPECT_EQ(TIFFComputeStrip(h.get(), 99, 0), 6u);

    MessageCapture messages;
    // With three planes the valid samples are 0 to 2. The 0 returned here is also a valid strip
    // number, so only the message shows the refusal.
    EXPECT_EQ(TIFFComputeStrip(h.get(), 50, 3), 0u);
    EXPECT_TRUE(messages.hasError("3: Sample out of range, max 3", kFile)) << messages.dump();

    h.dir().planarConfig = PLANAR_CONFIGURATION_CONTIG;
    EXPECT_EQ(TIFFNumberOfStrips(h.get()), 7u);
    EXPECT_EQ(TIFFComputeStrip(h.get(), 50, 3), 3u);  // sample ignored for contiguous data
}

// On a new file the plane of a strip or tile is counted from the directory
// values before the first write, by the layout that write sets up.
TEST(StripGeometry, NewFilePlanesAreCountedBeforeTheFirstWrite)
{
    struct Case {
        const char *what;
        bool tiled;
        uint32_t length, row;
        uint16_t sample;
        uint32_t index;
    } cases[] = {
        {"strips of 16 rows, 3 per plane", false, 40, 20, 2, 1 + 2 * 3},
        {"length unset: one strip per plane", false, 0, 0, 2, 2},
        {"16 x 16 tiles, 9 per plane", true, 40, 20, 2, 3 + 2 * 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenHandle f;
        TIFFSetField(f.h, TAG_IMAGE_WIDTH, 40u);
        // A length of 0 in the table means the field is not set at all, which is a different state
        // from storing 0.
        if (c.length != 0)
            TIFFSetField(f.h, TAG_IMAGE_LENGTH, c.length);
        TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 3);
        TIFFSetField(f.h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_SEPARATE);
        if (c.tiled) {
            TIFFSetField(f.h, TAG_TILE_WIDTH, 16u);
            TIFFSetField(f.h, TAG_TILE_LENGTH, 16u);
        } else {
            TIFFSetField(f.h, TAG_ROWS_PER_STRIP, 16u);
        }
        // Asks the library anew at each call, so the same question can be put before and after the
        // first write.
        auto index = [&] {
            return c.tiled ? TIFFComputeTile(f.h, 0, c.row, 0, c.sample)
                           : TIFFComputeStrip(f.h, c.row, c.sample);
        };
        // Row 20 is in the second row of strips or tiles. For strips that is 1 + 2 x 3 = 7; for
        // tiles, 3 across, it is 3 + 2 x 9 = 21.
        EXPECT_EQ(index(), c.index);
        uint8_t byte = 0;
        // One raw byte is enough to make the library set up its layout. This must succeed, or the
        // second comparison would only repeat the first.
        ASSERT_EQ(
            c.tiled ? TIFFWriteRawTile(f.h, 0, &byte, 1) : TIFFWriteRawStrip(f.h, 0, &byte, 1), 1);
        EXPECT_EQ(index(), c.index);
    }
}

TEST(StripGeometry, ZeroRowsPerStripNeverDivides)
{
    BlankHandle h;
    setImage(h, 10, 100, 8, 1);
    h.dir().rowsPerStrip = 0;  // as in a zeroed directory
    MessageCapture messages;
    EXPECT_EQ(TIFFNumberOfStrips(h.get()), 0u);
    // The result 0 looks like an ordinary strip number, so the message below is what proves that
    // the zero divisor was noticed.
    EXPECT_EQ(TIFFComputeStrip(h.get(), 5, 0), 0u);
    EXPECT_TRUE(messages.hasError("Invalid RowsPerStrip 0", kFile)) << messages.dump();
    EXPECT_EQ(TIFFStripSize(h.get()), 0);
}

struct ScanlineCase {
    const char *what;
    uint32_t width;
    uint16_t bits, spp, planar;
    bool ycbcr, upsampled;
    // Expected bytes from the four size functions. They differ for packed YCbCr of width 5 with
    // 2x2 blocks: the plain rule gives 5 x 3 = 15, the scanline rule 6 + 3 x 2 = 12, and the new
    // rule shares the chroma between two rows, (2 x 6 + 6) / 2 = 9.
    int32_t scanline, oldScanline, newScanline, raster;
};

TEST(StripGeometry, ScanlineSizes)
{
    // In the planar column 1 is contiguous and 2 is separate. For separate data the raster size
    // adds up planes already rounded to bytes: 3 samples of 4 bits take 2 bytes, so three planes
    // take 6, not the 5 that 36 bits would need.
    const ScanlineCase cases[] = {
        {"rgb contiguous", 100, 8, 3, 1, false, false, 300, 300, 300, 300},
        {"rgb separate", 100, 8, 3, 2, false, false, 100, 100, 100, 300},
        {"bilevel rounds up", 5, 1, 1, 1, false, false, 1, 1, 1, 1},
        {"12-bit pairs", 3, 12, 2, 1, false, false, 9, 9, 9, 9},
        {"separate rounds per plane", 3, 4, 3, 2, false, false, 2, 2, 2, 6},
        // luma 6 (width rounded to 6) + 2 chroma per 2-pixel block
        {"packed ycbcr", 5, 8, 3, 1, true, false, 12, 15, 9, 15},
        {"upsampled ycbcr", 5, 8, 3, 1, true, true, 15, 15, 15, 15},
    };
    for (const ScanlineCase &c : cases) {
        // A new handle for each case keeps the YCbCr fields and the flag from leaking into the
        // next one.
        BlankHandle h;
        setImage(h, c.width, 1, c.bits, c.spp, c.planar);
        if (c.ycbcr)
            setYCbCr(h, 2, 2);
        if (c.upsampled)
            h->flags |= HF_UPSAMPLING;
        MessageCapture messages;
        EXPECT_EQ(TIFFScanlineSize(h.get()), c.scanline) << c.what;
        EXPECT_EQ(TIFFOldScanlineSize(h.get()), c.oldScanline) << c.what;
        EXPECT_EQ(TIFFNewScanlineSize(h.get()), c.newScanline) << c.what;
        EXPECT_EQ(TIFFRasterScanlineSize(h.get()), c.raster) << c.what;
        EXPECT_TRUE(messages.errors.empty()) << c.what << "\n" << messages.dump();
    }
}

TEST(StripGeometry, StripSizes)
{
    BlankHandle h;
    setImage(h, 10, 100, 8, 1);
    EXPECT_EQ(TIFFStripSize(h.get()), 1000);  // RowsPerStrip unset: the whole image
    // UINT32_MAX as a row count asks for the whole image, 100 rows of 10 bytes, and is not
    // multiplied as it stands.
    EXPECT_EQ(TIFFVStripSize(h.get(), UINT32_MAX), 1000);
    h.dir().rowsPerStrip = 16;
    EXPECT_EQ(TIFFStripSize(h.get()), 160);
    EXPECT_EQ(TIFFVStripSize(h.get(), 4), 40);

    // Packed YCbCr: 3 rows round up to a 4-row block row; 24 luma + 2 x 6 chroma.
    setImage(h, 5, 3, 8, 3);
    setYCbCr(h, 2, 2);
    // setImage did not touch RowsPerStrip, so the 16 from above would still be in force here.
    h.dir().rowsPerStrip = UINT32_MAX;
    EXPECT_EQ(TIFFVStripSize(h.get(), 3), 36);
    EXPECT_EQ(TIFFStripSize(h.get()), 36);
}

TEST(StripGeometry, InvalidSubsamplingGivesZero)
{
    struct {
        uint16_t hs, vs;
        bool scanlineFails;  // the scanline rule ignores the vertical factor
    } cases[] = {{0, 2, true}, {2, 0, false}, {0, 0, true}};
    for (const auto &c : cases) {
        BlankHandle h;
        setImage(h, 8, 8, 8, 3);
        setYCbCr(h, c.hs, c.vs);
        MessageCapture messages;
        // Compares two truths: the size is 0 exactly when the case says that the scanline rule
        // fails. With factors 2 and 0 it still gives a size, since it divides by the horizontal
        // factor alone.
        EXPECT_EQ(TIFFScanlineSize(h.get()) == 0, c.scanlineFails) << c.hs << "x" << c.vs;
        EXPECT_EQ(TIFFNewScanlineSize(h.get()), 0);
        EXPECT_EQ(TIFFVStripSize(h.get(), 8), 0);
        EXPECT_TRUE(messages.hasError("Invalid YCbCr subsampling", kFile)) << messages.dump();

        h->flags |= HF_UPSAMPLING;  // expanded data: the ordinary rule applies
        // The errors from the calls above must go first, or the check for an empty list below
        // would fail.
        messages.clear();
        // 8 pixels of 3 samples make 24 bytes, and 8 such rows make 192; the bad factors are still
        // stored but no longer used.
        EXPECT_EQ(TIFFScanlineSize(h.get()), 24);
        EXPECT_EQ(TIFFVStripSize(h.get(), 8), 192);
        EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    }
}

TEST(StripGeometry, OverflowReportsAndGivesZero)
{
    struct Case {
        const char *label;
        uint32_t width, length, rowsPerStrip;
        uint16_t bits, spp, planar;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. The strip count is cast to int32_t to share the signature; only its 0 matters
        // here.
        int32_t (*size)(TIFFHandle *);
    };
    auto scanline = [](TIFFHandle *t) { return TIFFScanlineSize(t); };
    auto strip = [](TIFFHandle *t) { return TIFFStripSize(t); };
    auto raster = [](TIFFHandle *t) { return TIFFRasterScanlineSize(t); };
    auto strips = [](TIFFHandle *t) { return (int32_t)TIFFNumberOfStrips(t); };
    // The limit applies to intermediate values too. In the second case 0x20000000 samples of 8
    // bits are 2^32 bits, one more than 32 bits can hold, although the 2^29 bytes would fit. In
    // the last, 2^31 strips in each of 2 planes also reach 2^32.
    const Case cases[] = {
        {"TIFFScanlineSize", 0x80000000u, 1, UINT32_MAX, 16, 2, 1, scanline},
        {"TIFFScanlineSize", 0x20000000u, 1, UINT32_MAX, 8, 1, 2, scanline},
        {"TIFFRasterScanlineSize", 0x10000000u, 1, UINT32_MAX, 16, 2, 2, raster},
        // rows x scanline wraps past 2^32
        {"TIFFVStripSize", 1u << 20, 4096, UINT32_MAX, 8, 1, 1, strip},
        // 3000 MiB fits 32 bits but not a signed byte size
        {"TIFFVStripSize", 1u << 20, 3000, UINT32_MAX, 8, 1, 1, strip},
        {"TIFFNumberOfStrips", 1, 0x80000000u, 1, 8, 2, 2, strips},
    };
    for (const Case &c : cases) {
        BlankHandle h;
        setImage(h, c.width, c.length, c.bits, c.spp, c.planar);
        h.dir().rowsPerStrip = c.rowsPerStrip;
        MessageCapture messages;
        EXPECT_EQ(c.size(h.get()), 0) << c.label;
        // The label doubles as the function name expected in the message, so it must match the
        // function that detects the overflow, for instance TIFFVStripSize when TIFFStripSize was
        // called.
        EXPECT_TRUE(messages.hasError(std::string("Integer overflow in ") + c.label, kFile))
            << c.label << "\n"
            << messages.dump();
    }
}

TEST(StripGeometry, RawStripSizeChecksIndexArraysAndCount)
{
    // The stored counts are 64-bit but the result is a signed 32-bit size. 0x80000000 is the first
    // value that does not fit, and 0 is refused as well.
    uint64_t counts[] = {500, 0, 0x80000000u};
    struct {
        uint64_t *array;
        uint32_t stripCount, strip;
        int32_t expected;
        // Null means that the call must succeed without reporting an error.
        const char *message;
    } cases[] = {
        {counts, 3, 0, 500, nullptr},
        {counts, 3, 1, -1, "0: Invalid strip byte count, strip 1"},
        {counts, 3, 2, -1, "2147483648: Invalid strip byte count, strip 2"},
        {counts, 3, 3, -1, "3: Strip out of range, max 3"},
        {counts, 3, 0xFFFFFFFFu, -1, "4294967295: Strip out of range, max 3"},
        {nullptr, 3, 0, -1, "0: Strip out of range, max 0"},  // count without arrays
    };
    for (const auto &c : cases) {
        BlankHandle h;
        h.dir().stripByteCounts = c.array;
        h.dir().stripCount = c.stripCount;
        MessageCapture messages;
        EXPECT_EQ(TIFFRawStripSize(h.get(), c.strip), c.expected) << c.strip;
        if (c.message)
            EXPECT_TRUE(messages.hasError(c.message, kFile)) << messages.dump();
        else
            EXPECT_TRUE(messages.errors.empty()) << messages.dump();
        h.dir().stripByteCounts = nullptr;  // not owned by the handle here
    }
}

TEST(StripGeometry, DefaultStripSize)
{
    struct {
        uint32_t width, request, expected;
    } cases[] = {
        {3000, 0, 2},            // 8192 / 3000
        {10000, 0, 1},           // rows wider than 8192 bytes: at least 1
        {3000, 5, 5},            // a positive request stands
        {3000, 0x80000000u, 2},  // negative as signed: the rule
        {0, 0, 8192},            // zero scanline divides by 1
    };
    for (const auto &c : cases) {
        BlankHandle h;
        setImage(h, c.width, 10, 8, 1);
        // The underscored function applies the rule directly and the public one goes through the
        // handle's slot. Without a codec both must agree.
        EXPECT_EQ(_TIFFDefaultStripSize(h.get(), c.request), c.expected) << c.width;
        EXPECT_EQ(TIFFDefaultStripSize(h.get(), c.request), c.expected) << c.width;
    }
    BlankHandle h;
    // Replaces the slot as a codec would: 4 x 2 + 1 = 9 shows that the request reaches it and that
    // its answer comes back unchanged.
    h->defaultStripSize = [](TIFFHandle *, uint32_t request) { return request * 2 + 1; };
    EXPECT_EQ(TIFFDefaultStripSize(h.get(), 4), 9u);  // the codec's slot decides
}

TEST(TileGeometry, ComputeAndCountTiles)
{
    BlankHandle h;
    setImage(h, 40, 40, 8, 3);
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 0, 0), 1u);  // TileWidth 0
    // Without a tile size there is nothing to divide by, so the count is 0, while the index above
    // comes back as 1.
    EXPECT_EQ(TIFFNumberOfTiles(h.get()), 0u);

    h.dir().tileWidth = h.dir().tileLength = 16;
    // 40 pixels need 3 tiles of 16. Column 33 / 16 = 2 and row 17 / 16 = 1 give 1 x 3 + 2 = 5.
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 0, 0), 5u);
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 7, 0), 5u);  // 2-D image: z ignored
    EXPECT_EQ(TIFFNumberOfTiles(h.get()), 9u);
    h.dir().planarConfig = PLANAR_CONFIGURATION_SEPARATE;
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 0, 2), 5u + 2 * 9);
    EXPECT_EQ(TIFFNumberOfTiles(h.get()), 27u);

    // 3-D: 40 x 40 x 5 in 16 x 16 x 2 tiles, 3 slabs.
    h.dir().planarConfig = PLANAR_CONFIGURATION_CONTIG;
    // A depth above 1 makes z count. Five slices in tiles 2 deep round up to 3 slabs of 9 tiles,
    // and z = 4 falls in slab 2.
    h.dir().imageDepth = 5;
    h.dir().tileDepth = 2;
    EXPECT_EQ(TIFFNumberOfTiles(h.get()), 27u);
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 4, 0), 2 * 9 + 5u);

    // 0xFFFFFFFF stands for the whole extent.
    h.dir().tileWidth = UINT32_MAX;
    // One tile now spans the full width, leaving 1 x 3 tiles in each of 3 slabs. The index below
    // is two slabs of 3 plus tile row 1, which is 7.
    EXPECT_EQ(TIFFNumberOfTiles(h.get()), 9u);
    EXPECT_EQ(TIFFComputeTile(h.get(), 33, 17, 4, 0), 2 * 3 + 1u);
}

TEST(TileGeometry, CheckTileRanges)
{
    // The first case is the far corner that is still inside: column 39, row 29 and sample 2. The
    // next four each step one past a single limit, and a null message marks the accepted case.
    struct {
        uint32_t x, y, z;
        uint16_t sample;
        const char *message;
    } cases[] = {
        {39, 29, 0, 2, nullptr},
        {40, 0, 0, 0, "40: Col out of range, max 39"},
        {0, 30, 0, 0, "30: Row out of range, max 29"},
        {0, 0, 1, 0, "1: Depth out of range, max 0"},
        {0, 0, 0, 3, "3: Sample out of range, max 2"},
        {40, 30, 1, 3, "40: Col out of range, max 39"},  // the first failing check only
    };
    for (const auto &c : cases) {
        BlankHandle h;
        setImage(h, 40, 30, 8, 3, PLANAR_CONFIGURATION_SEPARATE);
        MessageCapture messages;
        EXPECT_EQ(TIFFCheckTile(h.get(), c.x, c.y, c.z, c.sample), c.message ? 0 : 1);
        if (c.message) {
            // A count of exactly one shows that checking stops at the first bad coordinate, even
            // where all four are wrong.
            ASSERT_EQ(messages.errors.size(), 1u) << messages.dump();
            EXPECT_TRUE(messages.hasError(c.message, kFile)) << messages.dump();
        } else {
            EXPECT_TRUE(messages.errors.empty()) << messages.dump();
        }
    }
}

TEST(TileGeometry, TileSizes)
{
    BlankHandle h;
    setImage(h, 40, 40, 8, 3);
    {
        MessageCapture messages;
        // Asking a strip image for tile sizes gives 0 without an error, unlike the overflow and
        // subsampling failures further down.
        EXPECT_EQ(TIFFTileSize(h.get()), 0);  // a strip image
        EXPECT_EQ(TIFFTileRowSize(h.get()), 0);
        EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    }
    h.dir().tileWidth = h.dir().tileLength = 16;
    // 16 pixels of 3 bytes make 48 per row, hence 768 for 16 rows and 144 for 3.
    EXPECT_EQ(TIFFTileRowSize(h.get()), 48);
    EXPECT_EQ(TIFFTileSize(h.get()), 768);
    EXPECT_EQ(TIFFVTileSize(h.get(), 3), 144);
    h.dir().tileDepth = 2;
    EXPECT_EQ(TIFFTileSize(h.get()), 1536);
    h.dir().tileDepth = 0;
    // A zero depth makes the size 0; it is not read as one slice.
    EXPECT_EQ(TIFFTileSize(h.get()), 0);
    h.dir().tileDepth = 1;
    h.dir().planarConfig = PLANAR_CONFIGURATION_SEPARATE;
    EXPECT_EQ(TIFFTileRowSize(h.get()), 16);
    EXPECT_EQ(TIFFTileSize(h.get()), 256);

    // Packed YCbCr 2x2: 16 luma bytes per row, 2 chroma per 4 luma.
    h.dir().planarConfig = PLANAR_CONFIGURATION_CONTIG;
    setYCbCr(h, 2, 2);
    EXPECT_EQ(TIFFTileSize(h.get()), 256 + 128);
    // 3 rows round up to 4, which is two rows of 8 blocks: 64 luma and 16 x 2 chroma bytes.
    EXPECT_EQ(TIFFVTileSize(h.get(), 3), 64 + 32);
    h.dir().ycbcrSubsampling[1] = 0;
    MessageCapture messages;
    EXPECT_EQ(TIFFTileSize(h.get()), 0);
    EXPECT_TRUE(messages.hasError("Invalid YCbCr subsampling", kFile)) << messages.dump();

    // Leaves the YCbCr rule, whose zero factor would be reported before the overflow is reached. A
    // row of 0x10000000 pixels at 16 bits is already 2^32 bits for one sample.
    h.dir().photometric = 0;
    h.dir().tileWidth = 0x10000000u;
    h.dir().bitsPerSample = 16;
    messages.clear();
    EXPECT_EQ(TIFFTileRowSize(h.get()), 0);
    EXPECT_TRUE(messages.hasError("Integer overflow in TIFFTileRowSize", kFile));
}

TEST(TileGeometry, DefaultTileSize)
{
    // Zero, or a value negative as signed, becomes 256; others round up to a multiple of 16, so
    // 100 gives 112 and 17 gives 32. 0x7FFFFFF1 rounds up to 0x80000000, which is still correct as
    // an unsigned number.
    struct {
        uint32_t width, length, expectedWidth, expectedLength;
    } cases[] = {
        {0, 0, 256, 256},           {100, 17, 112, 32},
        {0x80000000u, 16, 256, 16},  // negative as signed
        {64, 0xFFFFFFFFu, 64, 256}, {0x7FFFFFF1u, 1, 0x80000000u, 16},
    };
    for (const auto &c : cases) {
        BlankHandle h;
        // The function reads its request from these variables and writes the answer over them, so
        // the table values are copied first.
        uint32_t w = c.width, l = c.length;
        TIFFDefaultTileSize(h.get(), &w, &l);
        EXPECT_EQ(w, c.expectedWidth) << c.width;
        EXPECT_EQ(l, c.expectedLength) << c.length;
    }
    BlankHandle h;
    h->defaultTileSize = [](TIFFHandle *, uint32_t *w, uint32_t *l) { *w = *l = 7; };
    uint32_t w = 0, l = 0;
    TIFFDefaultTileSize(h.get(), &w, &l);
    EXPECT_EQ(w + l, 14u);
}

}  // namespace
