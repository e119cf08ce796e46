/* A C99 client of the codec module for extra_codecs_crosscheck.sh: writes
 * Deflate and JPEG files of a known image, reads any contiguous 8-bit strip
 * image into raw samples, extracts a JPEG strip as a complete stream, and
 * (built without the module) reports how the core alone treats the schemes.
 *
 *   client write-deflate FILE PREDICTOR RAW   image + its samples in RAW
 *   client write-jpeg FILE RAW                YCbCr 2x2 JPEG written from RGB
 *   client read FILE RAW                      decoded samples (JPEG YCbCr as RGB)
 *   client extract FILE JPG                   JPEGTables + strip 0 as one stream
 *   client core FILE                          configured flags, then a strip read
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rastkit.h>
#ifdef WITH_CODECS
#include <rastkit_codecs.h>
#endif

/* The raw image is 64 * 48 * 3 = 9216 bytes. A height of 48 gives three whole strips of 16 rows
   for Deflate, and is also a multiple of the 16-row blocks that JPEG uses with 2x2 subsampling. */
#define WIDTH  64
#define HEIGHT 48

static int saveBytes(const char *path, const unsigned char *bytes, size_t size)
{
    FILE *f = fopen(path, "wb");
    int ok = f != NULL && fwrite(bytes, 1, size, f) == size;
    /* The file is closed even after a short write, and a failed close clears ok, since buffered
       bytes may reach the disk only at that point. */
    if (f != NULL && fclose(f) != 0)
        ok = 0;
    return ok;
}

#ifdef WITH_CODECS
/* A gradient whose largest sample is 30 + 63 + 47 + 80 = 220, so the cast to a byte does not wrap.
   A larger WIDTH or HEIGHT has only 35 steps to spare. */
static void knownImage(unsigned char *rgb)
{
    int x, y, c;
    for (y = 0; y < HEIGHT; y++)
        for (x = 0; x < WIDTH; x++)
            for (c = 0; c < 3; c++)
                rgb[(y * WIDTH + x) * 3 + c] = (unsigned char)(30 + x + y + c * 40);
}

/* Sets the tags both kinds of file share and returns the open handle, which the caller must close.
   Tags that belong to one codec are left to writeImage, which sets them once Compression is in
   place. */
static TIFFHandle *newImage(const char *path, int compression, int photometric, uint32_t rows)
{
    TIFFHandle *tif = TIFFOpen(path, "w");
    if (tif == NULL)
        return NULL;
    /* The casts matter because the call takes variable arguments: the compiler does not convert a
       plain int to the width the tag expects. */
    TIFFSetField(tif, TAG_IMAGE_WIDTH, (uint32_t)WIDTH);
    TIFFSetField(tif, TAG_IMAGE_LENGTH, (uint32_t)HEIGHT);
    TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(tif, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(tif, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(tif, TAG_COMPRESSION, compression);
    TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, photometric);
    TIFFSetField(tif, TAG_ROWS_PER_STRIP, rows);
    return tif;
}

/* Needs rgb to hold the whole image, top row first. A strip counts as written only when the call
   returns its full size, and the first failure ends the loop. */
static int writeStrips(TIFFHandle *tif, unsigned char *rgb, uint32_t rows)
{
    uint32_t strip, n = TIFFNumberOfStrips(tif);
    int32_t stripBytes = (int32_t)(rows * WIDTH * 3);
    for (strip = 0; strip < n; strip++) {
        uint32_t left = HEIGHT - strip * rows;
        /* The last strip may have fewer rows. With rows = 20, strip 2 has 48 - 40 = 8 rows left,
           so 8 * 64 * 3 = 1536 bytes are passed instead of 3840. */
        int32_t size = left < rows ? (int32_t)(left * WIDTH * 3) : stripBytes;
        if (TIFFWriteEncodedStrip(tif, strip, rgb + strip * stripBytes, size) != size)
            return 0;
    }
    return 1;
}

static int writeImage(const char *path, int jpeg, int predictor, const char *rawPath)
{
    static unsigned char rgb[WIDTH * HEIGHT * 3], copy[WIDTH * HEIGHT * 3];
    /* JPEG gets one strip for the whole image, so the strip 0 that extractStream takes out is the
       complete picture. Deflate gets three strips of 16 rows. */
    const uint32_t rows = jpeg ? HEIGHT : 16;
    TIFFHandle *tif = newImage(path, jpeg ? COMPRESSION_JPEG : COMPRESSION_ADOBE_DEFLATE,
                               jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB, rows);
    int ok;
    if (tif == NULL)
        return 0;
    knownImage(rgb);
    /* The strips are encoded from the copy, so an encoder that changes its input in place, as a
       predictor may, cannot alter the samples saved to RAW. */
    memcpy(copy, rgb, sizeof rgb);
    if (jpeg) {
        TIFFSetField(tif, TAG_YCBCR_SUBSAMPLING, 2, 2);
        /* The caller's strips hold RGB at three bytes a pixel, while the file stores subsampled
           YCbCr. This mode leaves the conversion to the codec and keeps the sizes in writeStrips
           right. */
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
        TIFFSetField(tif, TAG_JPEG_QUALITY, 90);
    } else {
        TIFFSetField(tif, TAG_PREDICTOR, predictor);
    }
    ok = writeStrips(tif, copy, rows);
    TIFFClose(tif);
    /* RAW holds the source samples. Deflate must give them back exactly, but JPEG is lossy, so its
       decoded samples can only be close to them. */
    return ok && saveBytes(rawPath, rgb, sizeof rgb);
}
#endif

/* Decodes the strips one after another into a single buffer and saves it only if every strip was
   read. */
static int readImage(const char *path, const char *rawPath)
{
    TIFFHandle *tif = TIFFOpen(path, "r");
    uint16_t compression = 0, photometric = 0;
    unsigned char *all;
    size_t used = 0;
    uint32_t strip;
    int ok = 1;
    if (tif == NULL)
        return 0;
    TIFFGetField(tif, TAG_COMPRESSION, &compression);
    TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
#ifdef WITH_CODECS
    /* Has to precede both the size query and the first read, so that they agree on the layout: RGB
       takes 3 bytes a pixel, 2x2 subsampled YCbCr only 1.5. */
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
#endif
    /* Room for every strip at full size. A short last strip leaves the tail unused, and only the
       bytes counted in used are saved. */
    all = malloc((size_t)TIFFStripSize(tif) * TIFFNumberOfStrips(tif));
    for (strip = 0; ok && all != NULL && strip < TIFFNumberOfStrips(tif); strip++) {
        int32_t n = TIFFReadEncodedStrip(tif, strip, all + used, -1);
        /* Zero bytes count as failure just like a negative result. The loop then stops and nothing
           is added to used. */
        ok = n > 0;
        used += ok ? (size_t)n : 0;
    }
    TIFFClose(tif);
    ok = ok && all != NULL && saveBytes(rawPath, all, used);
    free(all);
    return ok;
}

#ifdef WITH_CODECS
static int extractStream(const char *path, const char *jpgPath)
{
    TIFFHandle *tif = TIFFOpen(path, "r");
    uint32_t count = 0, *sizes = NULL;
    const unsigned char *tables = NULL;
    unsigned char *whole;
    int32_t n;
    int ok;
    if (tif == NULL || !TIFFGetField(tif, TAG_JPEG_TABLES, &count, &tables) || count < 4 ||
        !TIFFGetField(tif, TAG_STRIP_BYTE_COUNTS, &sizes))
        return 0;
    whole = malloc(count + sizes[0]);
    /* The tables without their EOI, then the strip without its SOI. */
    memcpy(whole, tables, count - 2);
    /* The strip is read over the tables' EOI, then moved down two bytes to drop its own SOI; the
       ranges overlap, hence memmove. With count = 574 and n = 1000, 572 table bytes and 998 strip
       bytes remain, which is count - 4 + n = 1570. */
    n = TIFFReadRawStrip(tif, 0, whole + count - 2, (int32_t)sizes[0]);
    ok = n > 2;
    if (ok)
        memmove(whole + count - 2, whole + count, (size_t)n - 2);
    ok = ok && saveBytes(jpgPath, whole, count - 4 + (size_t)n);
    free(whole);
    TIFFClose(tif);
    return ok;
}
#endif

/* Prints its findings for the calling script to judge. A strip that cannot be decoded still
   returns 1; only a failed open returns 0. */
static int coreOnly(const char *path)
{
    static const uint16_t schemes[4] = {COMPRESSION_DEFLATE, COMPRESSION_ADOBE_DEFLATE,
                                        COMPRESSION_JPEG, COMPRESSION_OLD_JPEG};
    unsigned char strip[WIDTH * 16 * 3];
    TIFFHandle *tif;
    int i;
    for (i = 0; i < 4; i++)
        printf("%u:%d\n", (unsigned)schemes[i], TIFFIsCODECConfigured(schemes[i]));
    tif = TIFFOpen(path, "r");
    if (tif == NULL)
        return 0;
    printf("read:%d\n", (int)TIFFReadEncodedStrip(tif, 0, strip, -1));
    TIFFClose(tif);
    return 1;
}

int main(int argc, char **argv)
{
    int ok = 0;
#ifdef WITH_CODECS
    /* Registration comes before any file is opened, so the added codecs are known when a handle
       looks up its scheme. */
    if (!TIFFRegisterExtraCODECs())
        return 1;
    /* The last else of this chain runs on past the #endif into the read test, so a build without
       the module keeps just read and core. An unknown command or a wrong argument count leaves ok
       at 0 and exits with 1. */
    if (argc == 5 && strcmp(argv[1], "write-deflate") == 0)
        ok = writeImage(argv[2], 0, atoi(argv[3]), argv[4]);
    else if (argc == 4 && strcmp(argv[1], "write-jpeg") == 0)
        ok = writeImage(argv[2], 1, 1, argv[3]);
    else if (argc == 4 && strcmp(argv[1], "extract") == 0)
        ok = extractStream(argv[2], argv[3]);
    else
#endif
        if (argc == 4 && strcmp(argv[1], "read") == 0)
        ok = readImage(argv[2], argv[3]);
    else if (argc == 3 && strcmp(argv[1], "core") == 0)
        ok = coreOnly(argv[2]);
    return ok ? 0 : 1;
}
