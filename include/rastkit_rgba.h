/*
 * rastkit_rgba.h - rendering any image into packed 8-bit RGBA, and the
 * YCbCr and CIE L*a*b* colour converters.  Included by rastkit.h; also
 * compiles alone.
 *
 * A raster word holds red in bits 0-7, green 8-15, blue 16-23 and alpha
 * 24-31.  Rows are stored bottom row first unless another orientation is
 * asked for through wantedOrientation.
 */
#ifndef RASTKIT_RGBA_H
#define RASTKIT_RGBA_H

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RGBA_RED(word)   ((word)&0xff)
#define RGBA_GREEN(word) (((word) >> 8) & 0xff)
#define RGBA_BLUE(word)  (((word) >> 16) & 0xff)
#define RGBA_ALPHA(word) (((word) >> 24) & 0xff)

/* Describes a display for the XYZ-to-RGB step. */
typedef struct DisplayDescription {
    float matrix[3][3];
    float peakLuminanceRed, peakLuminanceGreen, peakLuminanceBlue;
    uint32_t maxCodeRed, maxCodeGreen, maxCodeBlue;
    float blackLuminanceRed, blackLuminanceGreen, blackLuminanceBlue;
    float gammaRed, gammaGreen, gammaBlue;
} DisplayDescription;

#define CIELAB_TABLE_RANGE 1500

typedef struct CIELabToRGBState {
    int tableRange;
    float redStep, greenStep, blueStep;
    float whiteX, whiteY, whiteZ;
    DisplayDescription display;
    float redTable[CIELAB_TABLE_RANGE + 1];
    float greenTable[CIELAB_TABLE_RANGE + 1];
    float blueTable[CIELAB_TABLE_RANGE + 1];
} CIELabToRGBState;

/* Six pointers into storage that follows the record in one allocation:
 * a 1024-byte clamping table, then five tables of 256 int32 entries. */
typedef struct YCbCrToRGBState {
    unsigned char *clampTable;
    int32_t *crToRed;
    int32_t *cbToBlue;
    int32_t *crToGreen;
    int32_t *cbToGreen;
    int32_t *lumaTable;
} YCbCrToRGBState;

/* Bytes to allocate for a YCbCrToRGBState with its tables. */
#define YCBCR_TO_RGB_STATE_SIZE                                                                    \
    (sizeof(YCbCrToRGBState) + 1024 + 5 * 256 * sizeof(int32_t) + sizeof(int32_t))

typedef struct RGBAImage RGBAImage;

typedef int (*GatherRoutine)(RGBAImage *image, uint32_t *raster, uint32_t w, uint32_t h);
typedef void (*ContigPackRoutine)(RGBAImage *image, uint32_t *raster, uint32_t x, uint32_t y,
                                  uint32_t w, uint32_t h, int32_t fromSkew, int32_t toSkew,
                                  unsigned char *source);
typedef void (*SeparatePackRoutine)(RGBAImage *image, uint32_t *raster, uint32_t x, uint32_t y,
                                    uint32_t w, uint32_t h, int32_t fromSkew, int32_t toSkew,
                                    unsigned char *plane0, unsigned char *plane1,
                                    unsigned char *plane2, unsigned char *plane3);

/* The state of one rendering; the caller owns the record. */
struct RGBAImage {
    TIFFHandle *handle;
    int stopOnError;
    int contiguous;
    int alphaKind;
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint16_t sampleBits;
    uint16_t sampleCount;
    uint16_t fileOrientation;
    uint16_t wantedOrientation;
    uint16_t colourModel;
    uint16_t *redMap16;
    uint16_t *greenMap16;
    uint16_t *blueMap16;
    GatherRoutine gather;
    union {
        void (*any)(RGBAImage *);
        ContigPackRoutine contig;
        SeparatePackRoutine separate;
    } pack;
    uint8_t *sampleMap;
    uint32_t **greyTable;
    uint32_t **paletteTable;
    YCbCrToRGBState *ycbcrState;
    CIELabToRGBState *labState;
    int startRow;
    int startColumn;
};

/* Tells whether the current directory can be rendered: 1, or 0 with the
 * reason in `message`.  Reads the directory only. */
RASTKIT_API int TIFFRGBAImageOK(TIFFHandle *handle, char message[1024]);

/* Sets up `image` to render the current directory: 1, or 0 with the reason
 * in `message`.  With `stopOnError` a data error ends the rendering;
 * without it the rendering carries on past bad strips or tiles. */
RASTKIT_API int TIFFRGBAImageBegin(RGBAImage *image, TIFFHandle *handle, int stopOnError,
                                   char message[1024]);

/* Renders `w` x `h` pixels into `raster` (from image->startRow and
 * startColumn): 1, or 0 after reporting a failure. */
RASTKIT_API int TIFFRGBAImageGet(RGBAImage *image, uint32_t *raster, uint32_t w, uint32_t h);

/* Releases what TIFFRGBAImageBegin allocated; the record stays the caller's. */
RASTKIT_API void TIFFRGBAImageEnd(RGBAImage *image);

/* Render the whole image into a raster of `rw` x `rh` words in one call,
 * bottom row first, or in the orientation asked for (ORIENTATION_*). */
RASTKIT_API int TIFFReadRGBAImage(TIFFHandle *handle, uint32_t rw, uint32_t rh, uint32_t *raster,
                                  int stopOnError);
RASTKIT_API int TIFFReadRGBAImageOriented(TIFFHandle *handle, uint32_t rw, uint32_t rh,
                                          uint32_t *raster, int orientation, int stopOnError);

/* Render one strip (`row` a multiple of RowsPerStrip) into ImageWidth x
 * RowsPerStrip words, or one tile (`column`, `row` multiples of the tile
 * size) into TileWidth x TileLength words, bottom row first. */
RASTKIT_API int TIFFReadRGBAStrip(TIFFHandle *handle, uint32_t row, uint32_t *raster);
RASTKIT_API int TIFFReadRGBATile(TIFFHandle *handle, uint32_t column, uint32_t row,
                                 uint32_t *raster);

/* The display that CIE L*a*b* images are rendered for: sRGB primaries,
 * 8-bit codes, gamma 2.4. */
RASTKIT_API extern const DisplayDescription display_sRGB;

/* Builds the tables of a YCbCrToRGBState (allocated with
 * YCBCR_TO_RGB_STATE_SIZE bytes) from YCbCrCoefficients and
 * ReferenceBlackWhite; then converts one pixel to 8-bit RGB. */
RASTKIT_API int TIFFYCbCrToRGBInit(YCbCrToRGBState *state, const float luma[3],
                                   const float reference[6]);
RASTKIT_API void TIFFYCbCrtoRGB(YCbCrToRGBState *state, uint32_t y, int32_t cb, int32_t cr,
                                uint32_t *r, uint32_t *g, uint32_t *b);

/* Builds a CIELabToRGBState for `display` and the white point `white`
 * (XYZ); then converts a pixel from L*a*b* to XYZ, and XYZ to RGB codes. */
RASTKIT_API int TIFFCIELabToRGBInit(CIELabToRGBState *state, const DisplayDescription *display,
                                    const float white[3]);
RASTKIT_API void TIFFCIELabToXYZ(CIELabToRGBState *state, uint32_t l, int32_t a, int32_t b,
                                 float *x, float *y, float *z);
RASTKIT_API void TIFFXYZToRGB(CIELabToRGBState *state, float x, float y, float z, uint32_t *r,
                              uint32_t *g, uint32_t *b);

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_RGBA_H */
