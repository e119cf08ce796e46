// BigTIFF files written and read back through the 64-bit opens: every
// built-in codec (and the codec module's when linked), strips and tiles,
// both byte orders, two pages and a SubIFD, by path, descriptor and client.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "big/big_image.h"
#include "support/mem_stream.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#ifdef RK_HAVE_EXTRA_CODECS
#include "rastkit_codecs.h"
#endif

namespace {

// Tests below pick entries by index: kCodecs[0] for uncompressed files and kCodecs[1] for LZW, so
// new codecs belong after these two. Where an entry's tiles is false, as for the 1-bit CCITT
// schemes, writeFile and checkFile use kStripped for the second page instead of kTiled.
const CodecCase kCodecs[] = {
    {"None", COMPRESSION_NONE, 8, 0, true},
    {"LZW", COMPRESSION_LZW, 8, 2, true},
    {"PackBits", COMPRESSION_PACKBITS, 8, 0, true},
    {"G3", COMPRESSION_CCITT_FAX3, 1, 0, false},
    {"G4", COMPRESSION_CCITT_FAX4, 1, 0, false},
    {"RLE", COMPRESSION_CCITT_RLE, 1, 0, false},
#ifdef RK_HAVE_EXTRA_CODECS
    {"Deflate", COMPRESSION_ADOBE_DEFLATE, 8, 2, true},
    {"Zstd", COMPRESSION_ZSTD, 8, 2, true},
#endif
};

// Width, height, then tile width and tile length; a tile width of 0 means strips. kTiled has 64 /
// 16 = 4 tiles across and 48 / 16 = 3 down, 12 in all.
const PageShape kFirst = {64, 40, 0, 0};
const PageShape kSub = {32, 20, 0, 0};
const PageShape kTiled = {64, 48, 16, 16};
const PageShape kStripped = {48, 30, 0, 0};

/* One way of opening: by path, by descriptor, or through client procedures. */
struct Opener {
    const char *name;
    // The mode's first letter decides whether the target is started afresh, so opening with "w8"
    // and then with "r" on one Opener reads back what was just written.
    std::function<TIFFHandle *(const char *mode)> open;
};

// The path is copied into the lambdas, but the stream is held by pointer and must outlive the
// returned vector. The path and descriptor entries share one file, so each write replaces what the
// other left there.
std::vector<Opener> openers(const TempDir &dir, MemStream *stream)
{
    const std::string path = dir.file("big.tif");
    return {
        {"path", [path](const char *mode) { return TIFFOpenBig(path.c_str(), mode); }},
        {"descriptor",
         [path](const char *mode) {
             // The descriptor's own flags have to suit the mode: a mode starting with 'w' creates
             // and truncates, and all others get a read-only descriptor, so "a" or "r+" would need
             // a further case here.
             const int fd = mode[0] == 'w' ? open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)
                                           : open(path.c_str(), O_RDONLY);
             TIFFHandle *h = TIFFFdOpenBig(fd, path.c_str(), mode);
             // With no handle there is nothing to close the descriptor through, so it is closed
             // here; the check on fd skips the -1 of a failed open().
             if (h == nullptr && fd >= 0)
                 close(fd);
             return h;
         }},
        {"client",
         [stream](const char *mode) {
             if (mode[0] == 'w')
                 stream->bytes.clear(); /* the stream does not truncate by itself */
             return stream->openBig(mode, "big.tif");
         }},
    };
}

// Here page selects the sample pattern and is not the directory's index: writeFile stores pattern
// 2 in the SubIFD. If the data cannot be written, the && leaves the directory unwritten and the
// result is false.
bool writePage(TIFFHandle *h, int page, const CodecCase &c, const PageShape &s, bool withSubIfd)
{
    setPageTags(h, c, s);
    if (withSubIfd) {
        // Announcing one SubIFD makes the next directory written fill this slot instead of joining
        // the main chain. The 0 only reserves the room for its offset.
        const uint32_t placeholder = 0;
        TIFFSetField(h, TAG_SUB_IFD, 1, &placeholder);
    }
    return writePageData(h, page, c, s) && TIFFWriteDirectory(h) == 1;
}

// A null handle ends only this helper, since a fatal assertion returns from the function it stands
// in; the caller goes on. The order of the pages matters: the SubIFD has to follow directly after
// the page that announced it.
void writeFile(TIFFHandle *h, const CodecCase &c)
{
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 1);
    EXPECT_TRUE(writePage(h, 0, c, kFirst, true));
    EXPECT_TRUE(writePage(h, 2, c, kSub, false));
    EXPECT_TRUE(writePage(h, 1, c, c.tiles ? kTiled : kStripped, false));
    TIFFClose(h);
}

void checkFile(TIFFHandle *h, const CodecCase &c, bool bigEndian)
{
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 1);
    EXPECT_EQ(TIFFIsBigEndian(h), bigEndian ? 1 : 0);
    // Three directories were written, but the SubIFD hangs off the first page and is not counted
    // in the main chain.
    EXPECT_EQ(TIFFNumberOfDirectories(h), 2);
    expectPageData(h, 0, c, kFirst);
    const uint64_t *subIfds = nullptr;
    ASSERT_EQ(TIFFGetSubIFDs64(h, &subIfds), 1u);
    // The offset is copied out before the directory changes, so the later comparison does not
    // depend on what the pointer refers to after the switch.
    const uint64_t sub = subIfds[0];
    ASSERT_EQ(TIFFSetSubDirectory64(h, sub), 1);
    EXPECT_EQ(TIFFCurrentDirOffset64(h), sub);
    expectPageData(h, 2, c, kSub);
    // Selecting by index returns from the SubIFD to the main chain, where index 1 is the page
    // written last.
    ASSERT_EQ(TIFFSetDirectory(h, 1), 1);
    expectPageData(h, 1, c, c.tiles ? kTiled : kStripped);
    TIFFClose(h);
}

// Three openers, two byte orders and six codecs give 36 round trips, or 48 with the codec module's
// two. Each writes and then reads through the same opener.
TEST(BigTiffRoundTrip, EveryCodecLayoutByteOrderAndEntryPoint)
{
#ifdef RK_HAVE_EXTRA_CODECS
    TIFFRegisterExtraCODECs();
#endif
    TempDir dir("rk-big");
    ASSERT_FALSE(dir.path.empty());
    MemStream stream;
    for (const Opener &opener : openers(dir, &stream)) {
        for (const bool bigEndian : {false, true}) {
            for (const CodecCase &c : kCodecs) {
                SCOPED_TRACE(std::string(opener.name) + " " + c.name + (bigEndian ? " MM" : " II"));
                // A fresh capture for each combination, in place before the first open, ties an
                // error from writing or reading to the trace line above, such as "path LZW MM".
                MessageCapture messages;
                writeFile(opener.open(bigEndian ? "w8b" : "w8"), c);
                checkFile(opener.open("r"), c, bigEndian);
                EXPECT_TRUE(messages.errors.empty()) << messages.dump();
            }
        }
    }
}

/* Codecs whose samples are not plain bytes or not kept exactly: JPEG
 * (lossy, from the codec module) and the log-luminance codecs (floats in,
 * log-encoded in the file).  A BigTIFF file of each must decode to exactly
 * what the classic file of the same samples decodes to. */
struct EncodedCase {
    const char *name;
    uint16_t compression, photometric, samples, bits;
    bool floats;    /* samples are floats (through OrloLogDataFmt FLOAT) */
    bool bigEndian; /* written big-endian too */
};

const EncodedCase kEncodedCases[] = {
    {"LogL", COMPRESSION_ORLO_LOG, PHOTOMETRIC_LOGL, 1, 16, true, true},
    {"LogLuv32", COMPRESSION_ORLO_LOG, PHOTOMETRIC_LOGLUV, 3, 16, true, true},
    {"LogLuv24", COMPRESSION_ORLO_LOG24, PHOTOMETRIC_LOGLUV, 3, 16, true, true},
#ifdef RK_HAVE_EXTRA_CODECS
    {"JPEG", COMPRESSION_JPEG, PHOTOMETRIC_MIN_IS_BLACK, 1, 8, false, true},
    {"JPEG RGB", COMPRESSION_JPEG, PHOTOMETRIC_RGB, 3, 8, false, true},
#endif
};
/* Whole strips of 16 rows: a JPEG strip holds no more rows than it has. */
const PageShape kEncodedStrips = {48, 32, 0, 0};

// Compression is set before the ORLO_LOG tags because those belong to the codec that it selects.
// The piece sizes encodedRoundTrip asks for depend on these tags, so this has to run first.
void setEncodedTags(TIFFHandle *h, const EncodedCase &c, const PageShape &s)
{
    TIFFSetField(h, TAG_IMAGE_WIDTH, s.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, s.height);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, c.bits);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, c.samples);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, c.photometric);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    ASSERT_EQ(TIFFSetField(h, TAG_COMPRESSION, c.compression), 1);
    if (c.floats) {
        ASSERT_EQ(TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT), 1);
        // Without dithering, equal floats are encoded equally, which the byte-for-byte comparison
        // between files relies on.
        TIFFSetField(h, TAG_ORLO_LOG_ENCODE, ORLO_LOG_ENCODE_NO_DITHER);
    }
    if (s.tileWidth != 0) {
        TIFFSetField(h, TAG_TILE_WIDTH, s.tileWidth);
        TIFFSetField(h, TAG_TILE_LENGTH, s.tileLength);
    } else {
        // With the 32 rows of kEncodedStrips this gives two strips, so a strip other than the
        // first is covered as well.
        TIFFSetField(h, TAG_ROWS_PER_STRIP, 16);
    }
}

/* Deterministic samples for one strip or tile: smooth bytes, or positive
 * floats over several decades. */
std::vector<uint8_t> encodedSamples(const EncodedCase &c, size_t bytes, uint32_t piece)
{
    std::vector<uint8_t> out(bytes);
    if (!c.floats) {
        // Bytes go in threes, 40 apart within a group and 5 higher from group to group, which
        // suits RGB pixels. Byte 4 of piece 1 is 1 * 5 + 1 * 40 + 17 = 62; larger sums wrap at
        // 256.
        for (size_t i = 0; i < bytes; i++)
            out[i] = uint8_t((i / 3) * 5 + (i % 3) * 40 + piece * 17);
        return out;
    }
    // Values run from 0.01 to 5.00 and are never zero, which has no logarithm. The float at byte 8
    // of piece 1 is 0.01 * (1 + (2 + 7) % 500) = 0.10. A tail shorter than four bytes would stay
    // zero.
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const float v = 0.01f * float(1 + (i / 4 + piece * 7) % 500);
        memcpy(&out[i], &v, 4);
    }
    return out;
}

/* Writes the page piece by piece; the decoded pieces of the file read back. */
std::vector<uint8_t> encodedRoundTrip(MemStream &stream, const char *mode, const EncodedCase &c,
                                      const PageShape &s)
{
    std::vector<uint8_t> decoded;
    const bool tiled = s.tileWidth != 0;
    // The second character picks the kind of open: "w8" and "w8b" go through the 64-bit one, "w"
    // and "wb" through the classic one. For "w" it is the terminating NUL, so the test holds for
    // one-letter modes too.
    TIFFHandle *h = mode[1] == '8' ? stream.openBig(mode, "big.tif") : stream.open(mode, "big.tif");
    EXPECT_NE(h, nullptr);
    // Fatal assertions cannot be used in a function that returns a value, so a failed open gives
    // back an empty vector, which the caller sees as a failure or a mismatch.
    if (h == nullptr)
        return decoded;
    setEncodedTags(h, c, s);
    // Count and size come from the tags just set: two strips for kEncodedStrips, twelve tiles for
    // kTiled. Both are reused for reading after this handle is closed.
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    const int32_t size = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
    for (uint32_t i = 0; i < pieces; i++) {
        std::vector<uint8_t> in = encodedSamples(c, size_t(size), i);
        const int32_t put = tiled ? TIFFWriteEncodedTile(h, i, in.data(), size)
                                  : TIFFWriteEncodedStrip(h, i, in.data(), size);
        EXPECT_EQ(put, size) << "piece " << i;
    }
    TIFFClose(h);
    h = mode[1] == '8' ? stream.openBig("r", "big.tif") : stream.open("r", "big.tif");
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return decoded;
    EXPECT_EQ(TIFFIsBigTIFF(h), mode[1] == '8' ? 1 : 0);
    // The float format is a setting of the handle, so the reading handle needs it again; otherwise
    // the decoded pieces would not match the size computed while writing.
    if (c.floats) {
        EXPECT_EQ(TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT), 1);
    }
    std::vector<uint8_t> piece(static_cast<size_t>(size));
    for (uint32_t i = 0; i < pieces; i++) {
        const int32_t got = tiled ? TIFFReadEncodedTile(h, i, piece.data(), size)
                                  : TIFFReadEncodedStrip(h, i, piece.data(), size);
        EXPECT_GT(got, 0) << "piece " << i;
        // A failed read returns a negative count, which is taken as 0 so that the end iterator
        // never falls before the beginning.
        decoded.insert(decoded.end(), piece.begin(), piece.begin() + (got > 0 ? got : 0));
    }
    TIFFClose(h);
    return decoded;
}

// JPEG and the log encodings do not give the input back exactly, so the reference is the decoded
// classic file and not the samples themselves. An empty reference stops the test, as two empty
// results would compare equal.
TEST(BigTiffRoundTrip, LossyAndLogCodecsDecodeAsInClassicFiles)
{
#ifdef RK_HAVE_EXTRA_CODECS
    TIFFRegisterExtraCODECs();
#endif
    for (const EncodedCase &c : kEncodedCases) {
        for (const PageShape &shape : {kEncodedStrips, kTiled}) {
            SCOPED_TRACE(std::string(c.name) + (shape.tileWidth != 0 ? " tiles" : " strips"));
            MessageCapture messages;
            MemStream classic, little;
            const std::vector<uint8_t> want = encodedRoundTrip(classic, "w", c, shape);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(encodedRoundTrip(little, "w8", c, shape), want);
            // 43 is the BigTIFF version number, where classic files have 42. Its low byte is at
            // offset 2 in a little-endian header and at offset 3 in a big-endian one.
            EXPECT_EQ(little.bytes[2], 43);
            if (c.bigEndian) {
                MemStream big, classicBig;
                EXPECT_EQ(encodedRoundTrip(big, "w8b", c, shape), want);
                EXPECT_EQ(big.bytes[3], 43);
                EXPECT_EQ(encodedRoundTrip(classicBig, "wb", c, shape), want);
            }
            EXPECT_TRUE(messages.errors.empty()) << messages.dump();
        }
    }
}

/* Appending, rewriting a directory and rendering work on BigTIFF files as
 * on classic ones. */
TEST(BigTiffRoundTrip, AppendRewriteAndRender)
{
    // LZW, from the second entry of kCodecs.
    const CodecCase c = kCodecs[1];
    MemStream stream;
    TIFFHandle *h = stream.openBig("w8", "big.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(writePage(h, 0, c, kFirst, false));
    TIFFClose(h);
    h = stream.openBig("a", "big.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 1);
    EXPECT_TRUE(writePage(h, 1, c, kTiled, false));
    TIFFClose(h);
    h = stream.openBig("r+", "big.tif");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(TIFFSetField(h, TAG_SOFTWARE, "rewritten"), 1);
    // The handle is on the first page here. Its directory grows by the Software tag, and must
    // still lead on to the appended page, which the count of 2 checks below.
    ASSERT_EQ(TIFFRewriteDirectory(h), 1);
    TIFFClose(h);

    MessageCapture messages;
    h = stream.openBig("r", "big.tif");
    ASSERT_NE(h, nullptr) << messages.dump();
    EXPECT_EQ(TIFFNumberOfDirectories(h), 2);
    char *software = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TAG_SOFTWARE, &software));
    EXPECT_STREQ(software, "rewritten");
    expectPageData(h, 0, c, kFirst);
    std::vector<uint32_t> raster(size_t(kFirst.width) * kFirst.height);
    ASSERT_EQ(TIFFReadRGBAImage(h, kFirst.width, kFirst.height, raster.data(), 0), 1);
    // Bottom row first: the grey sample of the first row sits in the last.
    const uint32_t pixel = raster[size_t(kFirst.height - 1) * kFirst.width + 1];
    // The raster index is 39 * 64 + 1 = 2497, which is x = 1 in the image's top row. The low byte
    // of a packed pixel is red, and in a grey image red equals the sample.
    EXPECT_EQ(pixel & 0xFF, sampleAt(0, 8, 1, 0));
    ASSERT_EQ(TIFFSetDirectory(h, 1), 1);
    expectPageData(h, 1, c, kTiled);
    TIFFClose(h);
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
}

/* Without the letter a new file is classic, through the 64-bit opens too,
 * and such a handle reads classic files. */
TEST(BigTiffRoundTrip, WithoutTheLetterANewFileIsClassic)
{
    MemStream stream;
    const CodecCase c = kCodecs[0];
    TIFFHandle *h = stream.openBig("w", "big.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 0);
    EXPECT_TRUE(writePage(h, 0, c, kFirst, false));
    TIFFClose(h);
    // A classic header takes 8 bytes; checking the size first keeps the next line from reading
    // past the end of a short stream.
    ASSERT_GE(stream.bytes.size(), 8u);
    EXPECT_EQ(stream.bytes[2], 42);
    h = stream.openBig("r", "big.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 0);
    expectPageData(h, 0, c, kFirst);
    TIFFClose(h);
}

/* The classic opens ignore the letter and still refuse BigTIFF files with
 * their fixed message. */
TEST(BigTiffRoundTrip, ClassicOpensIgnoreTheLetterAndRefuseBigTiff)
{
    TempDir dir("rk-big");
    const std::string path = dir.file("classic.tif");
    TIFFHandle *h = TIFFOpen(path.c_str(), "w8");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 0);
    TIFFClose(h);
    MemStream stream;
    // The BigTIFF file is built in memory and copied to disk unchanged, so that the classic open
    // below meets a complete and valid file and has only its format to refuse.
    writeFile(stream.openBig("w8", "big.tif"), kCodecs[0]);
    const std::string bigPath = dir.file("big.tif");
    FILE *f = fopen(bigPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(stream.bytes.data(), 1, stream.bytes.size(), f), stream.bytes.size());
    fclose(f);
    MessageCapture messages;
    EXPECT_EQ(TIFFOpen(bigPath.c_str(), "r"), nullptr);
    EXPECT_TRUE(messages.hasError("This is a BigTIFF file.  This format not supported\n"
                                  "by this version of vellum.",
                                  bigPath.c_str()))
        << messages.dump();
}

/* The header of a new BigTIFF file: byte order, 43, offset size 8, a zero
 * word and the 8-byte first-directory link. */
TEST(BigTiffRoundTrip, NewFileHeaderLayout)
{
    for (const bool bigEndian : {false, true}) {
        MemStream stream;
        TIFFHandle *h = stream.openBig(bigEndian ? "w8b" : "w8", "big.tif");
        ASSERT_NE(h, nullptr);
        // Closing without writing a page leaves just the 16 header bytes with a first-directory
        // link of 0, so the whole stream can be compared.
        TIFFClose(h);
        const std::vector<uint8_t> little = {0x49, 0x49, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::vector<uint8_t> big = {0x4D, 0x4D, 0, 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(stream.bytes, bigEndian ? big : little);
    }
}

}  // namespace
