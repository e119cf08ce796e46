// Reading a page's decoded samples a row at a time.
#include "sample_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// A band larger than this is refused rather than allocated: a hostile
// directory can claim strips of gigabytes.
constexpr uint64_t kMaxBandBytes = uint64_t(256) << 20;

}  // namespace

// A gradient page of the sample reads "512 x 384, 3 x 8-bit samples (format 1), photometric 2".
std::string PageShape::describe() const
{
    return std::to_string(width) + " x " + std::to_string(length) + ", " + std::to_string(samples) +
        " x " + std::to_string(bits) + "-bit samples (format " + std::to_string(format) +
        "), photometric " + std::to_string(photometric);
}

// Works out the band layout without reading image data. On a refusal error_ is set and bands_
// stays empty, which load() checks before touching either.
SampleRows::SampleRows(TIFFHandle *tif) : tif_(tif)
{
    TIFFGetField(tif, TAG_IMAGE_WIDTH, &shape_.width);
    TIFFGetField(tif, TAG_IMAGE_LENGTH, &shape_.length);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLES_PER_PIXEL, &shape_.samples);
    TIFFGetFieldDefaulted(tif, TAG_BITS_PER_SAMPLE, &shape_.bits);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLE_FORMAT, &shape_.format);
    TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &shape_.photometric);
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
    TIFFGetFieldDefaulted(tif, TAG_PLANAR_CONFIGURATION, &planar);
    // With a single sample both layouts are the same, so it is handled as contiguous.
    separate_ = planar == PLANAR_CONFIGURATION_SEPARATE && shape_.samples > 1;
    tiled_ = TIFFIsTiled(tif);
    uint64_t bandBytes;
    if (tiled_) {
        uint32_t tl = 0;
        TIFFGetField(tif, TAG_TILE_WIDTH, &tileWidth_);
        TIFFGetField(tif, TAG_TILE_LENGTH, &tl);
        bandRows_ = tl;
        // Rounded up to whole tiles: a width of 650 with tiles of 128 gives 6. A tile width of 0
        // gives 0, which the rowBytes_ check below refuses.
        uint64_t across = tileWidth_ ? (uint64_t(shape_.width) + tileWidth_ - 1) / tileWidth_ : 0;
        rowBytes_ = size_t(across * uint64_t(std::max<int32_t>(TIFFTileRowSize(tif), 0)));
    } else {
        TIFFGetFieldDefaulted(tif, TAG_ROWS_PER_STRIP, &bandRows_);
        // The default for rows per strip can be far larger than the page, so it is cut to the page
        // length before the band size is computed.
        bandRows_ = std::min(bandRows_, std::max<uint32_t>(shape_.length, 1));
        rowBytes_ = size_t(std::max<int32_t>(TIFFScanlineSize(tif), 0));
    }
    bandBytes = uint64_t(rowBytes_) * bandRows_;
    // A row must hold every sample of its pixels (subsampled YCbCr does not).
    uint64_t unitWidth = tiled_ ? tileWidth_ : shape_.width;
    int32_t unitRow = tiled_ ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
    // The bytes one row of a strip or tile needs, rounded up: 512 pixels of 3 x 8 bits take 1536.
    // Separate planes carry one sample per pixel.
    uint64_t needed = (unitWidth * (separate_ ? 1 : shape_.samples) * shape_.bits + 7) / 8;
    // The widths sample() can decode; 64 bits are taken only as floating point.
    bool bitsOk = shape_.bits >= 1 &&
        (shape_.bits <= 32 || (shape_.bits == 64 && shape_.format == SAMPLE_FORMAT_IEEEFP));
    if (!bitsOk)
        error_ = std::to_string(shape_.bits) + "-bit samples are not compared";
    else if (uint64_t(std::max(unitRow, 0)) < needed)
        error_ = "its rows do not hold one sample per pixel (subsampled?) and are not compared";
    else if (rowBytes_ == 0 || bandRows_ == 0 || bandBytes > kMaxBandBytes)
        error_ = "its strips or tiles (" + std::to_string(bandBytes) + " bytes) cannot be read";
    else
        bands_.resize(separate_ ? shape_.samples : 1);
}

// Fills one plane's buffer with the strip or row of tiles starting at row `first`, which must lie
// inside the page. The cap on the band size keeps the byte counts within int32_t.
bool SampleRows::loadBand(uint32_t first, uint16_t plane)
{
    std::vector<uint8_t> &band = bands_[plane];
    band.resize(rowBytes_ * bandRows_);
    if (!tiled_) {
        uint32_t strip = TIFFComputeStrip(tif_, first, plane);
        int32_t n = TIFFReadEncodedStrip(tif_, strip, band.data(), int32_t(band.size()));
        // The last strip may be short: with 100 rows in strips of 32, the one starting at row 96
        // needs only 4.
        uint64_t rows = std::min<uint64_t>(bandRows_, shape_.length - first);
        if (n < 0 || uint64_t(n) < rows * rowBytes_) {
            error_ = "strip " + std::to_string(strip) + " cannot be read";
            return false;
        }
        return true;
    }
    std::vector<uint8_t> tile(size_t(std::max<int32_t>(TIFFTileSize(tif_), 0)));
    size_t tileRow = size_t(TIFFTileRowSize(tif_));
    for (uint32_t x = 0, col = 0; x < shape_.width; x += tileWidth_, col++) {
        uint32_t t = TIFFComputeTile(tif_, x, first, 0, plane);
        // Edge tiles are stored at full size, so anything less than a whole tile is a failure.
        if (TIFFReadEncodedTile(tif_, t, tile.data(), int32_t(tile.size())) !=
            int32_t(tile.size())) {
            error_ = "tile " + std::to_string(t) + " cannot be read";
            return false;
        }
        // Tiles are laid side by side so that a band row reads like a strip row. With 5 tiles of
        // 256 bytes across, row 3 of tile column 2 goes to 3 * 1280 + 512 = 4352.
        for (uint32_t r = 0; r < bandRows_; r++)
            memcpy(band.data() + r * rowBytes_ + col * tileRow, tile.data() + r * tileRow, tileRow);
    }
    return true;
}

// Rows within the loaded band need no reading, so going through the page in order decodes each
// band once. The caller keeps y below the page length. A failure stays in error_ and makes all
// later calls fail.
bool SampleRows::load(uint32_t y)
{
    if (!error_.empty())
        return false;
    // With 32 rows per band, y = 100 gives first = 96 and row_ = 4.
    uint32_t first = y - y % bandRows_;
    if (first != bandFirst_) {
        for (uint16_t p = 0; p < bands_.size(); p++)
            if (!loadBand(first, p))
                return false;
        // Recorded only when all planes are in, as sample() may ask for any of them. The initial
        // UINT32_MAX makes the first call load.
        bandFirst_ = first;
    }
    row_ = y - first;
    return true;
}

// Needs a successful load() first; x and s are not checked against the shape.
double SampleRows::sample(uint32_t x, uint16_t s) const
{
    const std::vector<uint8_t> &band = bands_[separate_ ? s : 0];
    const uint8_t *row = band.data() + row_ * rowBytes_;
    // Contiguous samples are interleaved: sample 2 of pixel 10 with 3 samples has index 32.
    uint64_t index = separate_ ? x : uint64_t(x) * shape_.samples + s;
    unsigned bits = shape_.bits;
    bool isSigned = shape_.format == SAMPLE_FORMAT_INT,
         isFloat = shape_.format == SAMPLE_FORMAT_IEEEFP;
    switch (bits) {  // whole units are in host order after decoding
    case 8:
        return isSigned ? double(int8_t(row[index])) : double(row[index]);
    case 16: {
        uint16_t v;
        // Copied rather than cast, since the byte buffer holds no uint16_t objects.
        memcpy(&v, row + 2 * index, 2);
        return isSigned ? double(int16_t(v)) : double(v);
    }
    // The same 32 bits are read as float, signed or unsigned; a double holds each of them exactly.
    case 32: {
        uint32_t v;
        memcpy(&v, row + 4 * index, 4);
        float f;
        memcpy(&f, &v, 4);
        return isFloat ? double(f) : isSigned ? double(int32_t(v)) : double(v);
    }
    case 64: {
        double d;
        memcpy(&d, row + 8 * index, 8);
        return d;
    }
    default:
        break;
    }
    // Packed samples, most significant bit first.
    uint64_t bit = index * bits;
    // A 4-bit sample at index 3 starts at bit 12, so it is the low half of byte 1.
    uint32_t v = 0;
    for (unsigned i = 0; i < bits; i++, bit++)
        v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    // Sign extension for odd widths: 4 bits of 1101 are 13, and 13 - 16 gives -3.
    if (isSigned && (v >> (bits - 1)) & 1)
        return double(int64_t(v) - (int64_t(1) << bits));
    return double(v);
}
