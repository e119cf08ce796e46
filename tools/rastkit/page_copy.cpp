// Copying one page: tags first, then the pixels in the requested layout.
#include "page_copy.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "cli.h"

namespace {

constexpr int kZstdScheme = 50000;  // COMPRESSION_ZSTD (rastkit_codecs.h)

struct Compression {
    const char *name;
    int scheme;
};

const Compression kCompressions[] = {
    {"none", COMPRESSION_NONE},
    {"packbits", COMPRESSION_PACKBITS},
    {"lzw", COMPRESSION_LZW},
    {"g3", COMPRESSION_CCITT_FAX3},
    {"g4", COMPRESSION_CCITT_FAX4},
    {"rle", COMPRESSION_CCITT_RLE},
    {"rlew", COMPRESSION_CCITT_RLEW},
    {"orlolog", COMPRESSION_ORLO_LOG},
    {"orlolog24", COMPRESSION_ORLO_LOG24},
    {"deflate", COMPRESSION_DEFLATE},
    {"jpeg", COMPRESSION_JPEG},
    {"zstd", kZstdScheme},
};

// Pseudo-tags of the optional codec module (rastkit_codecs.h).
constexpr uint32_t kDeflateLevelTag = 65570, kJpegQualityTag = 65571, kZstdLevelTag = 65572;
constexpr int kJpegColorModeRGB = 1;

bool isFax(int scheme)
{
    return scheme == COMPRESSION_CCITT_FAX3 || scheme == COMPRESSION_CCITT_FAX4 ||
        scheme == COMPRESSION_CCITT_RLE || scheme == COMPRESSION_CCITT_RLEW;
}

bool isLogScheme(int scheme)
{
    return scheme == COMPRESSION_ORLO_LOG || scheme == COMPRESSION_ORLO_LOG24;
}

/* The page's layout as the copy sees it. */
struct Page {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = 1, photometric = 0, compression = 1;
    uint16_t sampleFormat = 1, ycbcrH = 1, ycbcrV = 1;
    bool tiled = false, logLuminance = false;

    explicit Page(TIFFHandle *t)
    {
        TIFFGetField(t, TAG_IMAGE_WIDTH, &width);
        TIFFGetField(t, TAG_IMAGE_LENGTH, &height);
        TIFFGetFieldDefaulted(t, TAG_BITS_PER_SAMPLE, &bits);
        TIFFGetFieldDefaulted(t, TAG_SAMPLES_PER_PIXEL, &samples);
        TIFFGetFieldDefaulted(t, TAG_PLANAR_CONFIGURATION, &planar);
        TIFFGetFieldDefaulted(t, TAG_SAMPLE_FORMAT, &sampleFormat);
        TIFFGetField(t, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
        TIFFGetFieldDefaulted(t, TAG_COMPRESSION, &compression);
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFGetFieldDefaulted(t, TAG_YCBCR_SUBSAMPLING, &ycbcrH, &ycbcrV);
        tiled = TIFFIsTiled(t) != 0;
        logLuminance = photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV;
    }
    bool subsampled() const
    {
        // (JPEG-compressed YCbCr is read as RGB, so it is not copied as blocks.)
        return photometric == PHOTOMETRIC_YCBCR && planar == PLANAR_CONFIGURATION_CONTIG &&
            compression != COMPRESSION_JPEG && (ycbcrH != 1 || ycbcrV != 1);
    }
};

// ---- tags ----

enum Kind { kU16, kU32, kFloat, kDouble, kU16Pair, kFloat6 };

struct FixedTag {
    uint32_t tag;
    Kind kind;
};

const FixedTag kFixedTags[] = {
    {TAG_SUBFILE_TYPE, kU32},         {TAG_THRESHHOLDING, kU16},
    {TAG_MIN_SAMPLE_VALUE, kU16},     {TAG_MAX_SAMPLE_VALUE, kU16},
    {TAG_X_RESOLUTION, kFloat},       {TAG_Y_RESOLUTION, kFloat},
    {TAG_X_POSITION, kFloat},         {TAG_Y_POSITION, kFloat},
    {TAG_RESOLUTION_UNIT, kU16},      {TAG_PAGE_NUMBER, kU16Pair},
    {TAG_HALFTONE_HINTS, kU16Pair},   {TAG_YCBCR_SUBSAMPLING, kU16Pair},
    {TAG_YCBCR_POSITIONING, kU16},    {TAG_REFERENCE_BLACK_WHITE, kFloat6},
    {TAG_SMIN_SAMPLE_VALUE, kDouble}, {TAG_SMAX_SAMPLE_VALUE, kDouble},
    {TAG_ORIENTATION, kU16},          {TAG_IMAGE_DEPTH, kU32},
};

void copyFixed(TIFFHandle *in, TIFFHandle *out, const FixedTag &f)
{
    uint16_t a = 0, b = 0;
    uint32_t u = 0;
    float x = 0, *array = nullptr;
    double d = 0;
    switch (f.kind) {
    case kU16:
        if (TIFFGetField(in, f.tag, &a))
            TIFFSetField(out, f.tag, int(a));
        break;
    case kU32:
        if (TIFFGetField(in, f.tag, &u))
            TIFFSetField(out, f.tag, u);
        break;
    case kFloat:
        if (TIFFGetField(in, f.tag, &x))
            TIFFSetField(out, f.tag, double(x));
        break;
    case kDouble:
        if (TIFFGetField(in, f.tag, &d))
            TIFFSetField(out, f.tag, d);
        break;
    case kU16Pair:
        if (TIFFGetField(in, f.tag, &a, &b))
            TIFFSetField(out, f.tag, int(a), int(b));
        break;
    case kFloat6:
        if (TIFFGetField(in, f.tag, &array))
            TIFFSetField(out, f.tag, array);
        break;
    }
}

/* Records for tags the output does not know; they must outlive its handle. */
std::deque<FieldInfo> gMergedRecords;

bool ensureKnown(TIFFHandle *out, const FieldInfo *fi)
{
    if (TIFFFindFieldInfo(out, fi->tag, fi->type))
        return true;
    gMergedRecords.push_back(*fi);
    FieldInfo &copy = gMergedRecords.back();
    copy.name = strdup(fi->name ? fi->name : "Unknown");
    TIFFMergeFieldInfo(out, &copy, 1);
    return TIFFFindFieldInfo(out, fi->tag, fi->type) != nullptr;
}

/* Offsets into the input file mean nothing in the output. */
bool isOffsetTag(uint32_t tag)
{
    return tag == TAG_EXIF_IFD_OFFSET || tag == TAG_GPS_IFD_OFFSET ||
        tag == TAG_INTEROPERABILITY_IFD_OFFSET || tag == TAG_SUB_IFD;
}

void copyCustom(TIFFHandle *in, TIFFHandle *out, uint32_t tag)
{
    const FieldInfo *fi = TIFFFieldWithTag(in, tag);
    if (!fi || isOffsetTag(tag) || !ensureKnown(out, fi))
        return;
    void *values = nullptr;
    if (fi->passCount) {
        uint32_t count32 = 0;
        uint16_t count16 = 0;
        bool ok = fi->readCount == COUNT_VAR32 ? TIFFGetField(in, tag, &count32, &values)
                                               : TIFFGetField(in, tag, &count16, &values);
        if (ok)
            TIFFSetField(out, tag, int(fi->readCount == COUNT_VAR32 ? count32 : count16), values);
        return;
    }
    if (fi->type == ASCII || fi->readCount < 0 || fi->readCount > 1) {
        if (tag == 336 /* DotRange: two separate values */) {
            uint16_t a = 0, b = 0;
            if (TIFFGetField(in, tag, &a, &b))
                TIFFSetField(out, tag, int(a), int(b));
        } else if (TIFFGetField(in, tag, &values)) {
            TIFFSetField(out, tag, values);
        }
        return;
    }
    union {
        uint8_t b;
        uint16_t s;
        uint32_t l;
        float f;
        double d;
    } v{};
    if (!TIFFGetField(in, tag, &v))
        return;
    switch (fi->type) {
    case BYTE:
    case UNDEFINED:
        TIFFSetField(out, tag, int(v.b));
        break;
    case SBYTE:
        TIFFSetField(out, tag, int(int8_t(v.b)));
        break;
    case SHORT:
        TIFFSetField(out, tag, int(v.s));
        break;
    case SSHORT:
        TIFFSetField(out, tag, int(int16_t(v.s)));
        break;
    case LONG:
    case SLONG:
    case IFD:
        TIFFSetField(out, tag, v.l);
        break;
    case RATIONAL:
    case SRATIONAL:
    case FLOAT:
        TIFFSetField(out, tag, double(v.f));
        break;
    case DOUBLE:
        TIFFSetField(out, tag, v.d);
        break;
    default:
        break;
    }
}

void copyArrays(TIFFHandle *in, TIFFHandle *out, const Page &p)
{
    uint16_t *r, *g, *b;
    if (TIFFGetField(in, TAG_COLOR_MAP, &r, &g, &b))
        TIFFSetField(out, TAG_COLOR_MAP, r, g, b);
    uint16_t extra = 0, *kinds = nullptr;
    TIFFGetFieldDefaulted(in, TAG_EXTRA_SAMPLES, &extra, &kinds);
    if (p.samples - extra > 1) {
        if (TIFFGetField(in, TAG_TRANSFER_FUNCTION, &r, &g, &b))
            TIFFSetField(out, TAG_TRANSFER_FUNCTION, r, g, b);
    } else if (TIFFGetField(in, TAG_TRANSFER_FUNCTION, &r)) {
        TIFFSetField(out, TAG_TRANSFER_FUNCTION, r);
    }
    char *names = nullptr;
    if (TIFFGetField(in, TAG_INK_NAMES, &names) && names) {
        int length = 0;
        for (int i = 0; i < p.samples; i++)
            length += int(strlen(names + length)) + 1;
        TIFFSetField(out, TAG_INK_NAMES, length, names);
    }
}

void copyTags(TIFFHandle *in, TIFFHandle *out, const Page &p)
{
    for (const FixedTag &f : kFixedTags)
        copyFixed(in, out, f);
    copyArrays(in, out, p);
    std::vector<uint32_t> custom;
    for (int i = 0, n = TIFFGetTagListCount(in); i < n; i++)
        custom.push_back(TIFFGetTagListEntry(in, i));
    for (uint32_t tag : custom)
        copyCustom(in, out, tag);
}

// ---- pixels ----

/* The whole page in memory, one buffer per plane as stored. */
struct Planes {
    std::vector<std::vector<uint8_t>> plane;
    uint32_t rowBytes = 0;  // bytes of one row of one plane
};

bool readStrips(TIFFHandle *in, const Page &p, Planes &img, Progress &progress)
{
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(in, TAG_ROWS_PER_STRIP, &rps);
    if (rps == 0 || rps > p.height)
        rps = p.height;
    uint32_t perPlane = (p.height + rps - 1) / rps;
    for (size_t pl = 0; pl < img.plane.size(); pl++)
        for (uint32_t s = 0; s < perPlane; s++) {
            uint32_t row0 = s * rps, rows = std::min(rps, p.height - row0);
            uint32_t strip = uint32_t(pl) * perPlane + s;
            int32_t want = int32_t(uint64_t(rows) * img.rowBytes);
            if (TIFFReadEncodedStrip(in, strip, img.plane[pl].data() + size_t(row0) * img.rowBytes,
                                     want) < 0)
                return false;
            progress.step();
        }
    return true;
}

bool readTiles(TIFFHandle *in, const Page &p, Planes &img, uint32_t pixelBits, Progress &progress)
{
    uint32_t tw = 0, th = 0;
    TIFFGetField(in, TAG_TILE_WIDTH, &tw);
    TIFFGetField(in, TAG_TILE_LENGTH, &th);
    int32_t tileSize = TIFFTileSize(in), tileRow = TIFFTileRowSize(in);
    if (tw == 0 || th == 0 || tileSize <= 0)
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (size_t pl = 0; pl < img.plane.size(); pl++)
        for (uint32_t y = 0; y < p.height; y += th)
            for (uint32_t x = 0; x < p.width; x += tw) {
                if (TIFFReadTile(in, tile.data(), x, y, 0, uint16_t(pl)) < 0)
                    return false;
                size_t xoff = size_t(x) * pixelBits / 8;
                size_t n = std::min<size_t>(size_t(tileRow), img.rowBytes - xoff);
                for (uint32_t r = 0; r < th && y + r < p.height; r++)
                    memcpy(img.plane[pl].data() + size_t(y + r) * img.rowBytes + xoff,
                           tile.data() + size_t(r) * tileRow, n);
                progress.step();
            }
    return true;
}

/* Interleaves separate planes or splits interleaved samples (whole bytes). */
Planes convertPlanar(const Planes &src, const Page &p, int toPlanar)
{
    size_t sampleBytes = p.bits / 8, pixels = size_t(p.width) * p.height;
    Planes dst;
    if (toPlanar == PLANAR_CONFIGURATION_SEPARATE) {
        dst.rowBytes = uint32_t(p.width * sampleBytes);
        dst.plane.assign(p.samples, std::vector<uint8_t>(pixels * sampleBytes));
        for (size_t i = 0; i < pixels; i++)
            for (size_t s = 0; s < p.samples; s++)
                memcpy(&dst.plane[s][i * sampleBytes],
                       &src.plane[0][(i * p.samples + s) * sampleBytes], sampleBytes);
    } else {
        dst.rowBytes = uint32_t(p.width * sampleBytes * p.samples);
        dst.plane.assign(1, std::vector<uint8_t>(pixels * sampleBytes * p.samples));
        for (size_t i = 0; i < pixels; i++)
            for (size_t s = 0; s < p.samples; s++)
                memcpy(&dst.plane[0][(i * p.samples + s) * sampleBytes],
                       &src.plane[s][i * sampleBytes], sampleBytes);
    }
    return dst;
}

bool writeStrips(TIFFHandle *out, const Page &p, const Planes &img, Progress &progress)
{
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(out, TAG_ROWS_PER_STRIP, &rps);
    if (rps == 0 || rps > p.height)
        rps = p.height;
    uint32_t perPlane = (p.height + rps - 1) / rps;
    std::vector<uint8_t> strip;
    for (size_t pl = 0; pl < img.plane.size(); pl++)
        for (uint32_t s = 0; s < perPlane; s++) {
            uint32_t row0 = s * rps, rows = std::min(rps, p.height - row0);
            const uint8_t *from = img.plane[pl].data() + size_t(row0) * img.rowBytes;
            strip.assign(from,
                         from + size_t(rows) * img.rowBytes);  // the writer changes it in place
            if (TIFFWriteEncodedStrip(out, uint32_t(pl) * perPlane + s, strip.data(),
                                      int32_t(strip.size())) < 0)
                return false;
            progress.step();
        }
    return true;
}

bool writeTiles(TIFFHandle *out, const Page &p, const Planes &img, uint32_t pixelBits,
                Progress &progress)
{
    uint32_t tw = 0, th = 0;
    TIFFGetField(out, TAG_TILE_WIDTH, &tw);
    TIFFGetField(out, TAG_TILE_LENGTH, &th);
    int32_t tileSize = TIFFTileSize(out), tileRow = TIFFTileRowSize(out);
    if (tileSize <= 0)
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (size_t pl = 0; pl < img.plane.size(); pl++)
        for (uint32_t y = 0; y < p.height; y += th)
            for (uint32_t x = 0; x < p.width; x += tw) {
                std::fill(tile.begin(), tile.end(), 0);
                size_t xoff = size_t(x) * pixelBits / 8;
                size_t n = std::min<size_t>(size_t(tileRow), img.rowBytes - xoff);
                for (uint32_t r = 0; r < th && y + r < p.height; r++)
                    memcpy(tile.data() + size_t(r) * tileRow,
                           img.plane[pl].data() + size_t(y + r) * img.rowBytes + xoff, n);
                if (TIFFWriteTile(out, tile.data(), x, y, 0, uint16_t(pl)) < 0)
                    return false;
                progress.step();
            }
    return true;
}

void setLayout(TIFFHandle *out, const Page &in, const CopyOptions &o, TIFFHandle *src, int planar,
               int scheme)
{
    TIFFSetField(out, TAG_IMAGE_WIDTH, in.width);
    TIFFSetField(out, TAG_IMAGE_LENGTH, in.height);
    TIFFSetField(out, TAG_BITS_PER_SAMPLE, int(in.bits));
    TIFFSetField(out, TAG_SAMPLES_PER_PIXEL, int(in.samples));
    TIFFSetField(out, TAG_SAMPLE_FORMAT, int(in.sampleFormat));
    TIFFSetField(out, TAG_PLANAR_CONFIGURATION, planar);
    uint16_t photometric = 0, fill = FILL_ORDER_MSB2LSB, extra = 0, *kinds = nullptr;
    if (TIFFGetField(src, TAG_PHOTOMETRIC_INTERPRETATION, &photometric))
        TIFFSetField(out, TAG_PHOTOMETRIC_INTERPRETATION, int(photometric));
    if (TIFFGetField(src, TAG_EXTRA_SAMPLES, &extra, &kinds))
        TIFFSetField(out, TAG_EXTRA_SAMPLES, int(extra), kinds);
    TIFFGetFieldDefaulted(src, TAG_FILL_ORDER, &fill);
    TIFFSetField(out, TAG_FILL_ORDER, o.fillOrder ? o.fillOrder : int(fill));
    TIFFSetField(out, TAG_COMPRESSION, scheme);
    if (isLogScheme(scheme)) {
        TIFFSetField(out, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
        TIFFSetField(out, TAG_ORLO_LOG_ENCODE, ORLO_LOG_ENCODE_NO_DITHER);
    }
    uint16_t predictor = 0;
    if (o.predictor)
        TIFFSetField(out, TAG_PREDICTOR, o.predictor);
    else if (scheme == in.compression && TIFFGetField(src, TAG_PREDICTOR, &predictor))
        TIFFSetField(out, TAG_PREDICTOR, int(predictor));
    if (scheme == COMPRESSION_CCITT_FAX3 && o.faxOptionsGiven)
        TIFFSetField(out, TAG_GROUP3_OPTIONS, o.faxOptions);
    if ((scheme == COMPRESSION_DEFLATE || scheme == kZstdScheme) && o.level > 0)
        TIFFSetField(out, scheme == kZstdScheme ? kZstdLevelTag : kDeflateLevelTag, o.level);
    if (scheme == COMPRESSION_JPEG && o.quality > 0)
        TIFFSetField(out, kJpegQualityTag, o.quality);

    bool tiles = o.tileWidth ? true : (!o.layoutGiven && in.tiled);
    if (tiles) {
        uint32_t tw = o.tileWidth, th = o.tileLength;
        if (!tw) {
            TIFFGetField(src, TAG_TILE_WIDTH, &tw);
            TIFFGetField(src, TAG_TILE_LENGTH, &th);
        }
        TIFFSetField(out, TAG_TILE_WIDTH, tw);
        TIFFSetField(out, TAG_TILE_LENGTH, th);
    } else {
        uint32_t rps = o.rowsPerStrip;
        if (!rps && !o.layoutGiven && !in.tiled)
            TIFFGetFieldDefaulted(src, TAG_ROWS_PER_STRIP, &rps);
        if (!rps || rps > in.height)
            rps = o.layoutGiven || in.tiled ? TIFFDefaultStripSize(out, 0) : in.height;
        TIFFSetField(out, TAG_ROWS_PER_STRIP, rps);
    }
}

/* Subsampled YCbCr keeps its strips or tiles: each is copied decoded as a whole. */
bool copyUnits(TIFFHandle *in, TIFFHandle *out, Progress &progress)
{
    bool tiled = TIFFIsTiled(in) != 0;
    int32_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
    uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (size <= 0)
        return false;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    for (uint32_t i = 0; i < count; i++) {
        int32_t n = tiled ? TIFFReadEncodedTile(in, i, buf.data(), size)
                          : TIFFReadEncodedStrip(in, i, buf.data(), size);
        if (n < 0)
            return false;
        if ((tiled ? TIFFWriteEncodedTile(out, i, buf.data(), n)
                   : TIFFWriteEncodedStrip(out, i, buf.data(), n)) < 0)
            return false;
        progress.step();
    }
    return true;
}

/* Copies the page's EXIF directory, if it has one, as an unlinked directory
 * of the output, and returns its offset (0 when there is none).  It runs
 * first: it rereads the input page and starts the output page afresh. */
uint32_t copyExif(TIFFHandle *in, TIFFHandle *out)
{
    uint32_t offset = 0;
    if (!TIFFGetField(in, TAG_EXIF_IFD_OFFSET, &offset) || offset == 0)
        return 0;
    const uint16_t page = TIFFCurrentDirectory(in);
    uint32_t written = 0;
    if (TIFFReadEXIFDirectory(in, offset)) {
        size_t count = 0;
        const FieldInfo *exif = _TIFFGetExifFieldInfo(&count);
        TIFFMergeFieldInfo(out, exif, int(count));
        for (int i = 0, n = TIFFGetTagListCount(in); i < n; i++)
            copyCustom(in, out, TIFFGetTagListEntry(in, i));
        if (TIFFWriteCustomDirectory(out, nullptr))
            written = TIFFCurrentDirOffset(out);
        TIFFCreateDirectory(out);
    }
    TIFFSetDirectory(in, page);
    return written;
}

}  // namespace

bool parseCompression(const std::string &text, CopyOptions *o, std::string *error)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    const Compression *found = nullptr;
    for (const Compression &c : kCompressions)
        if (parts[0] == c.name)
            found = &c;
    if (!found) {
        *error = "unknown compression \"" + parts[0] + "\"";
        return false;
    }
    o->compression = found->scheme;
    const bool predicts = found->scheme == COMPRESSION_LZW ||
        found->scheme == COMPRESSION_DEFLATE || found->scheme == kZstdScheme;
    for (size_t i = 1; i < parts.size(); i++) {
        const std::string &opt = parts[i];
        bool digits = !opt.empty() && opt.find_first_not_of("0123456789") == std::string::npos;
        int number = digits && opt.size() < 4 ? std::atoi(opt.c_str()) : -1;
        if (predicts && opt == "predictor")
            o->predictor = PREDICTOR_HORIZONTAL;
        else if (predicts && opt == "float")
            o->predictor = PREDICTOR_FLOATING_POINT;
        else if (found->scheme == COMPRESSION_LZW && number >= 1 && number <= 3)
            o->predictor = number;
        else if (found->scheme == COMPRESSION_DEFLATE && number >= 1 && number <= 9)
            o->level = number;
        else if (found->scheme == kZstdScheme && number >= 1 && number <= 22)
            o->level = number;
        else if (found->scheme == COMPRESSION_JPEG && number >= 1 && number <= 100)
            o->quality = number;
        else if (found->scheme == COMPRESSION_CCITT_FAX3 && opt == "2d")
            o->faxOptions |= GROUP3_OPTIONS_2D_ENCODING, o->faxOptionsGiven = true;
        else if (found->scheme == COMPRESSION_CCITT_FAX3 && opt == "fill")
            o->faxOptions |= GROUP3_OPTIONS_FILL_BITS, o->faxOptionsGiven = true;
        else {
            *error = "unknown option \"" + opt + "\" for compression " + found->name;
            return false;
        }
    }
    return true;
}

bool checkCopy(TIFFHandle *in, const CopyOptions &o, std::string *reason)
{
    Page p(in);
    int scheme = o.compression >= 0 ? o.compression : p.compression;
    if (!TIFFIsCODECConfigured(uint16_t(scheme))) {
        *reason = "compression " + std::to_string(scheme) + " is not available";
        return false;
    }
    if (isFax(scheme) && (p.bits != 1 || p.samples != 1)) {
        *reason = "fax compression needs a bilevel image (1 bit, 1 sample per pixel)";
        return false;
    }
    if (isLogScheme(scheme) != p.logLuminance) {
        *reason = p.logLuminance
            ? "LogL and LogLuv images can only be written as orlolog or orlolog24"
            : "orlolog compression needs a LogL or LogLuv image";
        return false;
    }
    if (scheme == COMPRESSION_JPEG &&
        (p.bits != 8 ||
         (p.photometric != PHOTOMETRIC_MIN_IS_BLACK && p.photometric != PHOTOMETRIC_MIN_IS_WHITE &&
          p.photometric != PHOTOMETRIC_RGB && p.photometric != PHOTOMETRIC_YCBCR))) {
        *reason = "jpeg compression needs an 8-bit grey, RGB or YCbCr image";
        return false;
    }
    if (o.predictor == PREDICTOR_HORIZONTAL && p.bits != 8 && p.bits != 16 && p.bits != 32) {
        *reason = "the horizontal predictor needs 8, 16 or 32-bit samples";
        return false;
    }
    if (o.predictor == PREDICTOR_FLOATING_POINT && p.sampleFormat != SAMPLE_FORMAT_IEEEFP) {
        *reason = "the floating-point predictor needs floating-point samples";
        return false;
    }
    int planar = o.planar ? o.planar : p.planar;
    if (planar != p.planar && p.samples > 1 && (p.bits % 8 || p.logLuminance)) {
        *reason = "changing the planar configuration needs whole-byte samples";
        return false;
    }
    if (p.subsampled() && (o.layoutGiven || planar != p.planar)) {
        *reason = "subsampled YCbCr images cannot be reorganised";
        return false;
    }
    if (o.tileWidth && (o.tileWidth % 16 || o.tileLength % 16 || !o.tileLength)) {
        *reason = "tile sizes must be multiples of 16";
        return false;
    }
    if (p.width == 0 || p.height == 0) {
        *reason = "the image is empty";
        return false;
    }
    return true;
}

bool copyPage(TIFFHandle *in, TIFFHandle *out, const CopyOptions &o)
{
    const uint32_t exif = copyExif(in, out);
    Page p(in);
    int scheme = o.compression >= 0 ? o.compression : p.compression;
    if (p.logLuminance) {
        TIFFSetField(in, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
        p = Page(in);
    }
    bool jpegAsRGB = p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR &&
        p.planar == PLANAR_CONFIGURATION_CONTIG &&
        TIFFSetField(in, TAG_JPEG_COLOR_MODE, kJpegColorModeRGB);
    if (jpegAsRGB) {  // the codec hands out RGB: copy it as such
        p.photometric = PHOTOMETRIC_RGB;
        p.ycbcrH = p.ycbcrV = 1;
    }
    int planar = (o.planar && p.samples > 1) ? o.planar : p.planar;
    if (p.subsampled()) {
        unsigned long units = p.tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
        Progress progress("copy", units);
        setLayout(out, p, o, in, planar, scheme);
        copyTags(in, out, p);
        if (exif)
            TIFFSetField(out, TAG_EXIF_IFD_OFFSET, exif);
        return copyUnits(in, out, progress) && TIFFWriteDirectory(out);
    }
    Planes img;
    uint32_t planes = p.planar == PLANAR_CONFIGURATION_SEPARATE ? p.samples : 1;
    int32_t rowBytes = TIFFScanlineSize(in);
    uint64_t total = uint64_t(rowBytes > 0 ? rowBytes : 0) * p.height * planes;
    if (rowBytes <= 0 || total > (uint64_t(1) << 31)) {
        fail("%s: image too large to copy in memory", TIFFFileName(in));
        return false;
    }
    img.rowBytes = uint32_t(rowBytes);
    img.plane.assign(planes, std::vector<uint8_t>(size_t(rowBytes) * p.height));
    uint32_t pixelBits =
        p.planar == PLANAR_CONFIGURATION_SEPARATE ? p.bits : uint32_t(p.bits) * p.samples;
    unsigned long units = p.tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    Progress progress("copy", 2 * units);
    if (!(p.tiled ? readTiles(in, p, img, pixelBits, progress) : readStrips(in, p, img, progress)))
        return false;
    if (planar != p.planar) {
        img = convertPlanar(img, p, planar);
        pixelBits = planar == PLANAR_CONFIGURATION_SEPARATE ? p.bits : uint32_t(p.bits) * p.samples;
    }
    setLayout(out, p, o, in, planar, scheme);
    copyTags(in, out, p);
    if (exif)
        TIFFSetField(out, TAG_EXIF_IFD_OFFSET, exif);
    if (jpegAsRGB) {
        TIFFSetField(out, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
        TIFFSetField(out, TAG_YCBCR_SUBSAMPLING, 1, 1);
    }
    bool ok = TIFFIsTiled(out) ? writeTiles(out, p, img, pixelBits, progress)
                               : writeStrips(out, p, img, progress);
    return ok && TIFFWriteDirectory(out);
}
