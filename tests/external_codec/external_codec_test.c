/*
 * external_codec_test.c - the RunBytes codec (run_bytes.c), built against
 * the installed headers only, registers with TIFFRegisterCODEC, writes a
 * two-page file (16-bit scanlines with the horizontal predictor, 8-bit RGB
 * encoded strips) and reads both pages back exactly, by strip and by
 * scanline, with its own tag stored and printed.  A codec whose method
 * record does not match the library's layout is refused with a message.
 *
 *   external_codec_test DIR   (writes DIR/run_bytes.tif)
 */
#include "run_bytes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* With these numbers a page has two strips of 32 rows; a strip holds 8192 bytes on the 16-bit page
   and 12288 on the RGB page. */
#define WIDTH  128
#define HEIGHT 64
#define ROWS   32

/* Holds only the latest message, so a test that matches its text has to do so before another
   library call reports an error. */
static char lastError[512];
static int failures;

static void keepError(const char *module, const char *format, va_list args)
{
    int n = snprintf(lastError, sizeof lastError, "%s: ", module != NULL ? module : "");
    /* snprintf returns the length it wanted, which may exceed the buffer. Without this reset the
       next call would write past the end with a wrapped size; with it the message simply
       overwrites the cut prefix. */
    if (n < 0 || (size_t)n >= sizeof lastError)
        n = 0;
    vsnprintf(lastError + n, sizeof lastError - (size_t)n, format, args);
}

/* A failed check is counted and the run goes on, so one run can report several failures; main
   turns the count into the exit status. */
static void check(int condition, const char *what)
{
    if (!condition) {
        printf("FAILED: %s (last error: %s)\n", what, lastError);
        failures++;
    }
}

/* Samples with runs and noise, so that some pairs repeat and the encoded
 * strips outgrow the 8192-byte raw buffer. */
static uint8_t sampleByte(uint32_t page, uint32_t i)
{
    /* The unsigned products wrap, which is well defined. Bytes go in groups of seven, and one
       group in three is constant: on page 1 bytes 0 to 6 are 18, bytes 7 to 20 are noise, and 21
       to 27 are 18 again. */
    uint32_t x = (i * 2654435761u) ^ (page * 40503u);
    return (i / 7) % 3 == 0 ? (uint8_t)(page + 17) : (uint8_t)(x >> 24);
}

/* TIFFSetField is variadic, so no prototype converts the arguments; the casts fix the type that
   each one is passed as. Called once for each page. */
static void setLayout(TIFFHandle *tif, uint16_t bits, uint16_t samples, uint16_t photometric)
{
    TIFFSetField(tif, TAG_IMAGE_WIDTH, (uint32_t)WIDTH);
    TIFFSetField(tif, TAG_IMAGE_LENGTH, (uint32_t)HEIGHT);
    TIFFSetField(tif, TAG_BITS_PER_SAMPLE, (int)bits);
    TIFFSetField(tif, TAG_SAMPLES_PER_PIXEL, (int)samples);
    TIFFSetField(tif, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, (int)photometric);
    TIFFSetField(tif, TAG_ROWS_PER_STRIP, (uint32_t)ROWS);
}

static void writeFile(const char *path, const uint8_t *grey16, const uint8_t *rgb)
{
    const int32_t greyRow = WIDTH * 2, rgbStrip = WIDTH * 3 * ROWS;
    uint8_t row[WIDTH * 2];
    uint32_t y, s;
    TIFFHandle *tif = TIFFOpen(path, "w");
    check(tif != NULL, "TIFFOpen(w)");
    if (tif == NULL)
        return;
    setLayout(tif, 16, 1, PHOTOMETRIC_MIN_IS_BLACK);
    /* Selecting the scheme runs TIFFInitRunBytes, which adds the codec's own fields, so MaxRun can
       be set only after this line. */
    check(TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_RUN_BYTES) == 1, "select RunBytes");
    check(TIFFSetField(tif, TAG_PREDICTOR, PREDICTOR_HORIZONTAL) == 1, "set Predictor");
    /* runVSetField accepts 1 to 255. The refusal leaves the earlier limit in place, and the
       message is checked at once, before anything can replace it. */
    check(TIFFSetField(tif, TAG_MAX_RUN, 300) == 0, "MaxRun 300 is refused");
    check(strstr(lastError, "Bad value 300 for \"MaxRun\" tag") != NULL, "MaxRun message");
    check(TIFFSetField(tif, TAG_MAX_RUN, 200) == 1, "set MaxRun");
    for (y = 0; y < HEIGHT; y++) {
        memcpy(row, grey16 + y * greyRow, (size_t)greyRow); /* the predictor changes it */
        check(TIFFWriteScanline(tif, row, y, 0) == 1, "TIFFWriteScanline");
    }
    check(TIFFWriteDirectory(tif) == 1, "TIFFWriteDirectory");

    setLayout(tif, 8, 3, PHOTOMETRIC_RGB);
    check(TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_RUN_BYTES) == 1, "select RunBytes again");
    /* Two strips, starting at bytes 0 and 12288. This page sets no Predictor and runEncode only
       reads its input, so the constant data is passed without the copy made for the scanlines
       above. */
    for (s = 0; s < HEIGHT / ROWS; s++)
        check(TIFFWriteEncodedStrip(tif, s, (void *)(rgb + s * rgbStrip), rgbStrip) == rgbStrip,
              "TIFFWriteEncodedStrip");
    TIFFClose(tif);
}

/* Counts the dump lines that come from the codec's print hook and from the predictor; the caller
   expects one of each, 2 in all. If no temporary file can be made the result is 0, which fails
   that check. */
static int printedRunCount(TIFFHandle *tif)
{
    char line[256];
    int found = 0;
    FILE *out = tmpfile();
    if (out == NULL)
        return 0;
    TIFFPrintDirectory(tif, out, 0);
    /* A stream that was just written must be repositioned before it is read. */
    rewind(out);
    while (fgets(line, sizeof line, out) != NULL)
        if (strncmp(line, "  Run Count: ", 13) == 0 || strstr(line, "Predictor: horizontal"))
            found++;
    fclose(out);
    return found;
}

static void readFile(const char *path, const uint8_t *grey16, const uint8_t *rgb)
{
    /* Sized for the larger RGB page, 24576 bytes; the 16-bit page uses the first 16384. */
    static uint8_t back[WIDTH * 3 * HEIGHT];
    const int32_t greyStrip = WIDTH * 2 * ROWS, rgbStrip = WIDTH * 3 * ROWS;
    uint16_t compression = 0, predictor = 0;
    uint32_t runs = 0, y, s;
    TIFFHandle *tif = TIFFOpen(path, "r");
    check(tif != NULL, "TIFFOpen(r)");
    if (tif == NULL)
        return;
    check(TIFFGetField(tif, TAG_COMPRESSION, &compression) == 1 &&
              compression == COMPRESSION_RUN_BYTES,
          "Compression read back");
    check(TIFFGetField(tif, TAG_PREDICTOR, &predictor) == 1 && predictor == PREDICTOR_HORIZONTAL,
          "Predictor read back");
    /* Each scanline is encoded by a call of its own and runs end with the call. A 256-byte row
       with runs of at most 200 needs at least two pairs, so 64 rows give 128 or more. */
    check(TIFFGetField(tif, TAG_RUN_COUNT, &runs) == 1 && runs > HEIGHT, "RunCount read back");
    check(printedRunCount(tif) == 2, "directory dump shows the codec's and predictor's lines");
    /* Cleared before every pass, so that data left by an earlier one cannot make the comparison
       succeed. */
    memset(back, 0, sizeof back);
    for (s = 0; s < HEIGHT / ROWS; s++)
        check(TIFFReadEncodedStrip(tif, s, back + s * greyStrip, -1) == greyStrip,
              "TIFFReadEncodedStrip (16-bit)");
    check(memcmp(back, grey16, (size_t)WIDTH * 2 * HEIGHT) == 0, "16-bit page round trip");
    memset(back, 0, sizeof back);
    for (y = 0; y < HEIGHT; y++)
        check(TIFFReadScanline(tif, back + y * WIDTH * 2, y, 0) == 1, "TIFFReadScanline");
    check(memcmp(back, grey16, (size_t)WIDTH * 2 * HEIGHT) == 0, "16-bit page by scanline");

    check(TIFFReadDirectory(tif) == 1, "second directory");
    memset(back, 0, sizeof back);
    for (s = 0; s < HEIGHT / ROWS; s++)
        check(TIFFReadEncodedStrip(tif, s, back + s * rgbStrip, -1) == rgbStrip,
              "TIFFReadEncodedStrip (RGB)");
    check(memcmp(back, rgb, (size_t)WIDTH * 3 * HEIGHT) == 0, "RGB page round trip");
    memset(back, 0, sizeof back);
    /* These rows were written as whole strips, so runs cross row ends: bytes 378 to 384 are all 19
       while a row ends after byte 383. The decoder has to carry the rest of that run into the next
       call. */
    for (y = 0; y < HEIGHT; y++)
        check(TIFFReadScanline(tif, back + y * WIDTH * 3, y, 0) == 1, "TIFFReadScanline (RGB)");
    check(memcmp(back, rgb, (size_t)WIDTH * 3 * HEIGHT) == 0, "RGB page by scanline");
    TIFFClose(tif);
}

/* ---- refusal of a record built against another layout ---- */

/* The record as a codec built for another interface version would fill it. */
static int initOtherVersion(TIFFHandle *handle, int scheme)
{
    CodecMethods methods = _TIFFCodecMethodsTemplate();
    (void)scheme;
    /* The size stays right and only the version differs, so the refusal has to come from the
       version. */
    methods.version = RASTKIT_CODEC_INTERFACE + 1;
    return _TIFFSetCodecMethods(handle, &methods);
}

/* A shorter record, as an older header with fewer slots would declare it:
 * the library must refuse it without reading past its end. */
struct ShortMethods {
    uint32_t size;
    uint32_t version;
    CodecBoolMethod setupDecode;
};

static int initShortRecord(TIFFHandle *handle, int scheme)
{
    struct ShortMethods methods;
    (void)scheme;
    /* The reverse case: the version is right and only the size is too small. */
    methods.size = (uint32_t)sizeof methods;
    methods.version = RASTKIT_CODEC_INTERFACE;
    methods.setupDecode = NULL;
    return _TIFFSetCodecMethods(handle, (const CodecMethods *)(const void *)&methods);
}

/* Registers a codec whose init routine fails and expects that failure to surface as a refused
   Compression tag. The expected text holds the size and version that the record declared, which
   shows that the library read them from this record. */
static void checkRefused(const char *path, CodecInitMethod init, const char *expected)
{
    CodecEntry *entry = TIFFRegisterCODEC(65002, "Mismatched", init);
    TIFFHandle *tif = TIFFOpen(path, "w");
    check(entry != NULL && tif != NULL, "register the mismatched codec");
    if (entry == NULL || tif == NULL)
        return;
    /* Emptied so that the text checked below can come only from this attempt. */
    lastError[0] = '\0';
    check(TIFFSetField(tif, TAG_COMPRESSION, 65002) == 0, "a mismatched codec does not install");
    /* Equality with the start of the buffer means the module name that keepError puts first, not a
       mention later in the text. */
    check(strstr(lastError, "_TIFFSetCodecMethods: ") == lastError, "refusal module");
    check(strstr(lastError, expected) != NULL, "refusal names the record's layout");
    check(strstr(lastError, "does not match this library's") != NULL, "refusal explains");
    TIFFClose(tif);
    TIFFUnRegisterCODEC(entry);
}

int main(int argc, char **argv)
{
    static uint8_t grey16[WIDTH * 2 * HEIGHT], rgb[WIDTH * 3 * HEIGHT];
    char path[1024], other[1024];
    CodecEntry *entry;
    /* Needed only for its size field, the full record size quoted in the first refusal message. */
    CodecMethods probe = _TIFFCodecMethodsTemplate();
    char expected[128];
    uint32_t i;
    /* Status 2 marks a missing directory argument, apart from 1 for failed checks. */
    if (argc < 2)
        return 2;
    snprintf(path, sizeof path, "%s/run_bytes.tif", argv[1]);
    snprintf(other, sizeof other, "%s/refused.tif", argv[1]);
    TIFFSetErrorHandler(keepError);
    for (i = 0; i < sizeof grey16; i++)
        grey16[i] = sampleByte(1, i);
    for (i = 0; i < sizeof rgb; i++)
        rgb[i] = sampleByte(2, i);

    /* The codec stays registered through both writeFile and readFile, since reading looks up the
       scheme as well. */
    entry = TIFFRegisterCODEC(COMPRESSION_RUN_BYTES, "RunBytes", TIFFInitRunBytes);
    check(entry != NULL, "TIFFRegisterCODEC");
    check(TIFFIsCODECConfigured(COMPRESSION_RUN_BYTES) == 1, "configured after registration");
    writeFile(path, grey16, rgb);
    readFile(path, grey16, rgb);
    TIFFUnRegisterCODEC(entry);
    check(TIFFIsCODECConfigured(COMPRESSION_RUN_BYTES) == 0, "unregistered");

    snprintf(expected, sizeof expected, "record of %u bytes, interface %u,", (unsigned)probe.size,
             (unsigned)RASTKIT_CODEC_INTERFACE + 1);
    checkRefused(other, initOtherVersion, expected);
    snprintf(expected, sizeof expected, "record of %u bytes, interface %u,",
             (unsigned)sizeof(struct ShortMethods), (unsigned)RASTKIT_CODEC_INTERFACE);
    checkRefused(other, initShortRecord, expected);

    if (failures != 0)
        return 1;
    puts("external codec: ok");
    return 0;
}
