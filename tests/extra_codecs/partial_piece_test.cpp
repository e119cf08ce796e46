// Deflate and ZSTD decode whole strips in one call, and fall back to
// streaming where the stored stream holds more than the caller's buffer: a
// partial strip read, and a last strip stored at full height (as some
// writers pad it).  Both must give the leading bytes of the stream.
#include "image_fixture.h"

#include <zlib.h>
#include <zstd.h>

namespace {

Piece zlibStream(const Piece &data)
{
    uLongf size = compressBound(uLong(data.size()));
    Piece out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

Piece zstdSized(const Piece &data)
{
    Piece out(ZSTD_compressBound(data.size()));
    const size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

/* Streamed without a recorded size, so only decoding tells how much it holds. */
Piece zstdUnsized(const Piece &data)
{
    Piece out(ZSTD_compressBound(data.size()));
    ZSTD_CCtx *c = ZSTD_createCCtx();
    ZSTD_inBuffer in = {data.data(), data.size(), 0};
    ZSTD_outBuffer o = {out.data(), out.size(), 0};
    ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
    out.resize(ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) == 0 ? o.pos : 0);
    ZSTD_freeCCtx(c);
    return out;
}

const struct StreamMaker {
    const char *name;
    uint16_t compression;
    Piece (*make)(const Piece &);
} kMakers[] = {
    {"zlib", COMPRESSION_DEFLATE, zlibStream},
    {"zstd with size", COMPRESSION_ZSTD, zstdSized},
    {"zstd without size", COMPRESSION_ZSTD, zstdUnsized},
};

TEST(PartialPieces, StreamsLargerThanTheBufferAreReadInPart)
{
    registerExtraCodecsOnce();
    for (const StreamMaker &m : kMakers) {
        SCOPED_TRACE(m.name);
        ImageLayout l;
        l.compression = m.compression;
        l.height = 40; /* strips of 16, 16 and 8 rows */
        const size_t full = size_t(l.width) * l.rowsPerStrip;
        std::vector<Piece> plain(3, Piece(full)), stored;
        for (uint32_t i = 0; i < 3; i++) {
            fillRandom(i, plain[i]);
            stored.push_back(m.make(plain[i]));
        }
        MemStream s = fileWithRawPieces(l, stored);
        const std::vector<Piece> got = readImage(s);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], plain[0]);
        EXPECT_EQ(got[2], Piece(plain[2].begin(), plain[2].begin() + full / 2));

        TIFFHandle *h = s.open("r");
        Piece part(100);
        EXPECT_EQ(TIFFReadEncodedStrip(h, 1, part.data(), int32_t(part.size())), 100);
        EXPECT_EQ(part, Piece(plain[1].begin(), plain[1].begin() + 100));
        TIFFClose(h);
    }
}

}  // namespace
