// Copying one page: tags first, then the pixels in the requested layout.
#include "page_copy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli.h"
#include "compressions.h"
#include "page_tags.h"
#include "raw_copy.h"

#ifdef RASTKIT_HAVE_EXTRA_CODECS
#include <rastkit_codecs.h>
#else
// The codec module's pseudo-tags, so that the options parse without it.
#define TAG_DEFLATE_LEVEL   65570u
#define TAG_JPEG_QUALITY    65571u
#define TAG_ZSTD_LEVEL      65572u
#define COMPRESSION_ZSTD    50000
#define JPEG_COLOR_MODE_RGB 1
#define TAG_JPEG_TABLES     347u
#endif

namespace {

// checkCopy uses this to insist on bilevel pages, and setLayout to decide whether the input's
// Group 3 and Group 4 options are worth carrying over.
bool isFax(int scheme)
{
    return scheme == COMPRESSION_CCITT_FAX3 || scheme == COMPRESSION_CCITT_FAX4 ||
        scheme == COMPRESSION_CCITT_RLE || scheme == COMPRESSION_CCITT_RLEW;
}

// checkCopy requires this to agree with Page::logLuminance in both directions, so log data and log
// codecs occur only together.
bool isLogScheme(int scheme)
{
    return scheme == COMPRESSION_ORLO_LOG || scheme == COMPRESSION_ORLO_LOG24;
}

/* The page's layout as the copy sees it. */
struct Page {
    // These initial values stay where a plain TIFFGetField finds no tag. A page without a width or
    // length thus keeps 0, which checkCopy rejects as empty.
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = 1, photometric = 0, compression = 1;
    uint16_t sampleFormat = 1, ycbcrH = 1, ycbcrV = 1;
    bool tiled = false, logLuminance = false;

    // Takes a snapshot of the handle's current directory. It does not follow later changes, so it
    // has to be built again after the handle moves or its codec is told to deliver other samples.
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
        // An absent tag means 2 by 2 subsampling for YCbCr, so the default is asked for only
        // there; other pages keep 1 by 1.
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFGetFieldDefaulted(t, TAG_YCBCR_SUBSAMPLING, &ycbcrH, &ycbcrV);
        tiled = TIFFIsTiled(t) != 0;
        logLuminance = photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV;
    }
    // True when one chroma pair serves a block of several pixels, as with factors 2 and 2, so that
    // the data has no plain rows of whole pixels. Separate planes and factors of 1 and 1 do not
    // count.
    bool subsampled() const
    {
        // (JPEG-compressed YCbCr is read as RGB, so it is not copied as blocks.)
        return photometric == PHOTOMETRIC_YCBCR && planar == PLANAR_CONFIGURATION_CONTIG &&
            compression != COMPRESSION_JPEG && (ycbcrH != 1 || ycbcrV != 1);
    }
};

// Sets everything that fixes the shape and coding of the strips or tiles. The order matters: the
// dimensions and sample fields feed TIFFDefaultStripSize further down, and the compression has to
// be set before the tags that belong to its codec.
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
    // Read from the source instead of the Page so that an absent tag stays absent. For JPEG read
    // as RGB, layOut in copyPage overrides the value afterwards.
    if (TIFFGetField(src, TAG_PHOTOMETRIC_INTERPRETATION, &photometric))
        TIFFSetField(out, TAG_PHOTOMETRIC_INTERPRETATION, int(photometric));
    if (TIFFGetField(src, TAG_EXTRA_SAMPLES, &extra, &kinds))
        TIFFSetField(out, TAG_EXTRA_SAMPLES, int(extra), kinds);
    TIFFGetFieldDefaulted(src, TAG_FILL_ORDER, &fill);
    TIFFSetField(out, TAG_FILL_ORDER, o.fillOrder ? o.fillOrder : int(fill));
    // Selecting the scheme brings in its codec along with the codec's own tags. Predictor, level,
    // quality and fax options set before this would not be recognised.
    TIFFSetField(out, TAG_COMPRESSION, scheme);
    if (isLogScheme(scheme)) {
        // This matches the float format prepareInput asks of the decoder, so samples pass from one
        // codec to the other in the same form.
        TIFFSetField(out, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
        TIFFSetField(out, TAG_ORLO_LOG_ENCODE, ORLO_LOG_ENCODE_NO_DITHER);
    }
    uint16_t predictor = 0;
    // A requested predictor wins. The input's own is kept only while the scheme stays the same,
    // because strips copied raw can be decoded only with the predictor they were written with.
    if (o.predictor)
        TIFFSetField(out, TAG_PREDICTOR, o.predictor);
    else if (scheme == in.compression && TIFFGetField(src, TAG_PREDICTOR, &predictor))
        TIFFSetField(out, TAG_PREDICTOR, int(predictor));
    uint32_t faxOptions = 0;
    if (scheme == COMPRESSION_CCITT_FAX3 && o.faxOptionsGiven)
        TIFFSetField(out, TAG_GROUP3_OPTIONS, o.faxOptions);
    else if (scheme == in.compression)  // the same fax coding, so raw strips stay valid
        for (uint32_t tag : {TAG_GROUP3_OPTIONS, TAG_GROUP4_OPTIONS})
            if (isFax(scheme) && TIFFGetField(src, tag, &faxOptions))
                TIFFSetField(out, tag, faxOptions);
    if ((scheme == COMPRESSION_DEFLATE || scheme == COMPRESSION_ZSTD) && o.level > 0)
        TIFFSetField(out, scheme == COMPRESSION_ZSTD ? TAG_ZSTD_LEVEL : TAG_DEFLATE_LEVEL, o.level);
    if (scheme == COMPRESSION_JPEG && o.quality > 0)
        TIFFSetField(out, TAG_JPEG_QUALITY, o.quality);

    // A tile width asks for tiles outright. Without one, tiles survive only if no layout was
    // requested: a tiled input with layoutGiven set and tileWidth 0 comes out in strips.
    bool tiles = o.tileWidth ? true : (!o.layoutGiven && in.tiled);
    if (tiles) {
        uint32_t tw = o.tileWidth, th = o.tileLength;
        // The width is 0 here only when the input's tiling is being kept, so both sizes come from
        // the source.
        if (!tw) {
            TIFFGetField(src, TAG_TILE_WIDTH, &tw);
            TIFFGetField(src, TAG_TILE_LENGTH, &th);
        }
        TIFFSetField(out, TAG_TILE_WIDTH, tw);
        TIFFSetField(out, TAG_TILE_LENGTH, th);
    } else {
        uint32_t rps = o.rowsPerStrip;
        // An input without the tag reports the largest 32-bit value, meaning a single strip. For a
        // 100-row page that exceeds the height, so the fallback below makes it 100. Pages going
        // from tiles to strips get the library's default size instead.
        if (!rps && !o.layoutGiven && !in.tiled)
            TIFFGetFieldDefaulted(src, TAG_ROWS_PER_STRIP, &rps);
        if (!rps || rps > in.height)
            rps = o.layoutGiven || in.tiled ? TIFFDefaultStripSize(out, 0) : in.height;
        TIFFSetField(out, TAG_ROWS_PER_STRIP, rps);
    }
}

/* Asks the codec for samples the copy can handle: floats from log
 * luminance, RGB from JPEG-compressed YCbCr.  True for the latter. */
bool prepareInput(TIFFHandle *in)
{
    Page p(in);
    // The setting belongs to the open handle and not to the file, so each handle that decodes the
    // page needs its own call.
    if (p.logLuminance)
        TIFFSetField(in, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
    // The colour mode is set as the last term of the condition, so the result is true only if the
    // codec accepted it, and other pages are left untouched.
    return p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR &&
        p.planar == PLANAR_CONFIGURATION_CONTIG &&
        TIFFSetField(in, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
}

}  // namespace

// The first field names the scheme and the rest are checked against it. Repeated numbers overwrite
// each other while fax options add up, so "g3:2d:fill" sets both bits. On failure the options may
// already be partly changed.
bool parseCompression(const std::string &text, CopyOptions *o, std::string *error)
{
    std::vector<std::string> parts;
    // Cuts the text at the colons. For "jpeg:90" the first colon is at 4, giving "jpeg"; the
    // search from 5 finds none, and substr then takes the rest, "90". There is at least one part,
    // even for an empty text.
    for (size_t start = 0;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    const Compression *found = nullptr;
    for (size_t i = 0; i < kCompressionCount; i++)
        if (parts[0] == kCompressions[i].name)
            found = &kCompressions[i];
    if (!found) {
        *error = "unknown compression \"" + parts[0] + "\"";
        return false;
    }
    o->compression = found->scheme;
    const bool predicts = found->scheme == COMPRESSION_LZW ||
        found->scheme == COMPRESSION_DEFLATE || found->scheme == COMPRESSION_ZSTD;
    for (size_t i = 1; i < parts.size(); i++) {
        const std::string &opt = parts[i];
        bool digits = !opt.empty() && opt.find_first_not_of("0123456789") == std::string::npos;
        // Only one to three digits are converted, which keeps atoi far from overflow. Everything
        // else becomes -1 and falls outside each range below.
        int number = digits && opt.size() < 4 ? std::atoi(opt.c_str()) : -1;
        // The same number means different things by scheme: 2 is a predictor for LZW, a level for
        // Deflate and ZSTD, and a quality for JPEG.
        if (predicts && opt == "predictor")
            o->predictor = PREDICTOR_HORIZONTAL;
        else if (predicts && opt == "float")
            o->predictor = PREDICTOR_FLOATING_POINT;
        else if (found->scheme == COMPRESSION_LZW && number >= 1 && number <= 3)
            o->predictor = number;
        else if (found->scheme == COMPRESSION_DEFLATE && number >= 1 && number <= 9)
            o->level = number;
        else if (found->scheme == COMPRESSION_ZSTD && number >= 1 && number <= 22)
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

// The checks stop at the first that fails. The usage flag is always written, but the reason only
// on failure. copyPage does not repeat these checks, so they have to pass first.
bool checkCopy(TIFFHandle *in, const CopyOptions &o, std::string *reason, bool *usage)
{
    Page p(in);
    // Other readers apply FillOrder to fax data only; elsewhere it would corrupt the file.
    *usage = o.fillOrder == FILL_ORDER_LSB2MSB && (p.bits != 1 || p.samples != 1);
    if (*usage) {
        *reason = "--fill-order lsb is only for 1-bit images";
        return false;
    }
    // A kept scheme goes through the same checks as a requested one, so a page whose own codec is
    // not configured is refused even without a compression option.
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
    // Separating or interleaving samples moves whole bytes: 16 bits pass, while 12 leave a
    // remainder of 4 and are refused. With one sample per pixel both arrangements are the same, so
    // nothing needs checking.
    if (planar != p.planar && p.samples > 1 && (p.bits % 8 || p.logLuminance)) {
        *reason = "changing the planar configuration needs whole-byte samples";
        return false;
    }
    if (p.subsampled() && (o.layoutGiven || planar != p.planar)) {
        *reason = "subsampled YCbCr images cannot be reorganised";
        return false;
    }
    if (p.width == 0 || p.height == 0) {
        *reason = "the image is empty";
        return false;
    }
    return true;
}

// The order is fixed: EXIF first, then the input's decoding mode, the tags, the pixels, and the
// directory last.
CopyStatus copyPage(TIFFHandle *in, TIFFHandle *out, const CopyOptions &o,
                    const RowReader &readRows)
{
    const uint64_t exif = copyExif(in, out);
    const int scheme = o.compression >= 0 ? o.compression : Page(in).compression;
    const bool jpegAsRGB = prepareInput(in);
    // Built only after prepareInput, so that it describes the samples the decoder will now
    // deliver.
    Page p(in);
    if (jpegAsRGB) {  // the codec hands out RGB: copy it as such
        p.photometric = PHOTOMETRIC_RGB;
        p.ycbcrH = p.ycbcrV = 1;
    }
    // A single-sample page keeps its own configuration, in line with checkCopy, which lets such a
    // request through.
    const int planar = (o.planar && p.samples > 1) ? o.planar : p.planar;
    // Every tag, since codecs read some (Group 3 2D coding follows YResolution).
    auto layOut = [&](TIFFHandle *t) {
        setLayout(t, p, o, in, planar, scheme);
        copyTags(in, t);
        // This has to come last, since setLayout and copyTags have just brought over the input's
        // YCbCr photometric and subsampling, which would misdescribe RGB data.
        if (jpegAsRGB) {
            TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
            TIFFSetField(t, TAG_YCBCR_SUBSAMPLING, 1, 1);
        }
    };
    layOut(out);
    // copyTags skips the input's offset, so the link to the newly written directory is made here,
    // on the output alone.
    if (exif)
        TIFFSetIFDOffset64(out, TAG_EXIF_IFD_OFFSET, exif);
    // These options change the encoded bytes even when the scheme stays the same, as with
    // "deflate:9" on a Deflate page.
    const bool reencode = o.predictor || o.level > 0 || o.quality > 0 || o.faxOptionsGiven;
    CopyStatus status;
    // Stored strips or tiles can be passed on undecoded only when the pixels come from the input
    // itself, so a readRows callback rules this path out.
    if (!readRows && canCopyRaw(in, out, reencode)) {
        Progress progress("copy", p.tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in));
        status = copyRaw(in, out, progress);
    } else if (p.subsampled()) {
        Progress progress("copy", p.tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in));
        status = copyUnits(in, out, progress);
    } else {
        BandWorkers workers;
        workers.threads = o.threads;
        workers.readRows = readRows;
        const uint16_t page = TIFFCurrentDirectory(in);
        // Gives a worker its own handle on the same page. prepareInput is repeated because its
        // settings do not carry over between handles; without it a worker could decode YCbCr into
        // a page tagged RGB. A handle that cannot reach the page is closed and null returned.
        workers.openInput = [in, page]() {
            TIFFHandle *t = openInput(TIFFFileName(in));
            if (t && TIFFSetDirectory(t, page)) {
                prepareInput(t);
                return t;
            }
            if (t)
                TIFFClose(t);
            return static_cast<TIFFHandle *>(nullptr);
        };
        // Worker encoders get the same layout and tags as the output, so what they encode fits its
        // directory. The function refers to locals of copyPage and must not be used after it
        // returns.
        workers.layOut = layOut;
        // The output's own codec made no JPEG tables: those of the workers
        // are the same for every worker, since they follow from the settings.
        if (scheme == COMPRESSION_JPEG)
            workers.adopt = [](TIFFHandle *encoder, TIFFHandle *to) {
                uint32_t count = 0;
                // The pointer leads into the encoder's own storage, so the tables are passed on at
                // once and not kept.
                const uint8_t *tables = nullptr;
                if (TIFFGetField(encoder, TAG_JPEG_TABLES, &count, &tables) && count)
                    TIFFSetField(to, TAG_JPEG_TABLES, count, tables);
            };
        status = copyBands(in, out, workers);
    }
    // No directory is written after an output failure. Other trouble recorded in the status does
    // not prevent it, so the page is still completed.
    if (!status.outputFault && !TIFFWriteDirectory(out))
        status.outputFault = true;
    return status;
}
