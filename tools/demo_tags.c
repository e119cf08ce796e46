/*
 * demo_tags.c - a small rastkit client: it creates a TIFF file, sets the
 * basic tags and a text tag, writes a few rows of a grey ramp, closes the
 * file, then reopens it and prints the tags and checks the rows it reads
 * back.  Every step that fails is named on stderr and ends the program with
 * status 1.
 */
#include <rastkit.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The brightest pixel is 7 * 32 + 3 * 8 = 248, which fits a byte; a ninth column or a fifth row
   would reach 256 and wrap to 0. */
#define WIDTH  8
#define LENGTH 4

/* readImage compares the stored text with this string. The 8x4 in it is plain text and does not
   follow WIDTH and LENGTH. */
static const char description[] = "rastkit demo: an 8x4 grey ramp";

/* The result is always 1, so a caller can report and leave in one statement, and the value ends up
   as the exit status. */
static int fail(const char *step, const char *path)
{
    /* Pushes out the progress lines first, so that they come before the error when both streams go
       to the same place. */
    fflush(stdout);
    fprintf(stderr, "rastkit-demo: %s failed for %s\n", step, path);
    return 1;
}

/* Sets one tag; on failure names the tag, closes the file and returns 1. */
#define SET_OR_FAIL(tif, tag, value)                                                               \
    do {                                                                                           \
        if (!TIFFSetField(tif, tag, value)) {                                                      \
            TIFFClose(tif);                                                                        \
            return fail("TIFFSetField(" #tag ")", path);                                           \
        }                                                                                          \
    } while (0)

/* Writer and checker both take their rows from here, so the written bytes need not be kept: row 1
   runs 8, 40, 72 and so on up to 232. */
static void fillRow(uint8_t *row, uint32_t y)
{
    uint32_t x;
    for (x = 0; x < WIDTH; x++)
        row[x] = (uint8_t)(x * 32 + y * 8);
}

static int writeImage(const char *path)
{
    /* One byte per pixel is enough because the tags below ask for a single 8-bit sample. */
    uint8_t row[WIDTH];
    uint32_t y;
    TIFFHandle *tif = TIFFOpen(path, "w");
    if (tif == NULL)
        return fail("TIFFOpen(\"w\")", path);
    /* The macro returns from the enclosing function and uses its variable path, so it needs both
       an int result and that name. */
    SET_OR_FAIL(tif, TAG_IMAGE_WIDTH, (uint32_t)WIDTH);
    SET_OR_FAIL(tif, TAG_IMAGE_LENGTH, (uint32_t)LENGTH);
    SET_OR_FAIL(tif, TAG_BITS_PER_SAMPLE, 8);
    SET_OR_FAIL(tif, TAG_SAMPLES_PER_PIXEL, 1);
    SET_OR_FAIL(tif, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK);
    SET_OR_FAIL(tif, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    SET_OR_FAIL(tif, TAG_COMPRESSION, COMPRESSION_NONE);
    SET_OR_FAIL(tif, TAG_ROWS_PER_STRIP, (uint32_t)LENGTH);
    SET_OR_FAIL(tif, TAG_IMAGE_DESCRIPTION, description);
    for (y = 0; y < LENGTH; y++) {
        fillRow(row, y);
        if (TIFFWriteScanline(tif, row, y, 0) != 1) {
            TIFFClose(tif);
            return fail("TIFFWriteScanline", path);
        }
    }
    TIFFClose(tif);
    printf("wrote %s: %d rows of %d pixels\n", path, LENGTH, WIDTH);
    return 0;
}

static int readImage(const char *path)
{
    uint32_t width = 0, length = 0, y;
    uint16_t bits = 0, photometric = 0;
    const char *text = NULL;
    uint8_t row[WIDTH], expected[WIDTH];
    TIFFHandle *tif = TIFFOpen(path, "r");
    if (tif == NULL)
        return fail("TIFFOpen(\"r\")", path);
    if (!TIFFGetField(tif, TAG_IMAGE_WIDTH, &width) ||
        !TIFFGetField(tif, TAG_IMAGE_LENGTH, &length) ||
        !TIFFGetField(tif, TAG_BITS_PER_SAMPLE, &bits) ||
        !TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &photometric) ||
        !TIFFGetField(tif, TAG_IMAGE_DESCRIPTION, &text)) {
        TIFFClose(tif);
        return fail("TIFFGetField", path);
    }
    printf("read back %s:\n", path);
    printf("  ImageWidth                 %lu\n", (unsigned long)width);
    printf("  ImageLength                %lu\n", (unsigned long)length);
    printf("  BitsPerSample              %u\n", (unsigned)bits);
    printf("  PhotometricInterpretation  %u\n", (unsigned)photometric);
    printf("  ImageDescription           \"%s\"\n", text);
    /* The row buffers hold WIDTH bytes, so another width has to be turned away before any scanline
       is read into them. */
    if (width != WIDTH || length != LENGTH || strcmp(text, description) != 0) {
        TIFFClose(tif);
        return fail("comparing the tags", path);
    }
    for (y = 0; y < LENGTH; y++) {
        fillRow(expected, y);
        /* The bytes are compared only once the read has succeeded; a failed read and a wrong byte
           give the same message. */
        if (TIFFReadScanline(tif, row, y, 0) != 1 || memcmp(row, expected, WIDTH) != 0) {
            TIFFClose(tif);
            return fail("reading the rows back", path);
        }
    }
    printf("  %d rows match what was written\n", LENGTH);
    TIFFClose(tif);
    return 0;
}

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "demo.tif";
    const char *banner = TIFFGetVersion();
    /* The precision cuts the banner at its first newline; without one, strcspn gives the full
       length and all of it is printed. */
    printf("%.*s\n", (int)strcspn(banner, "\n"), banner);
    if (writeImage(path) != 0)
        return 1;
    return readImage(path);
}
