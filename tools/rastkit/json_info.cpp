// rastkit info --json: pages as JSON objects.
#include "json_info.h"

#include <cstdint>

#include "cli.h"
#include "tag_names.h"

namespace {

// Writes each page of a TIFF as a JSON object, drawing on two readers of the same file. open()
// must succeed before page() is called: it opens the raw reader and starts the outer array, which
// the destructor ends. page() asks the library handle for codec and geometry, then passes the
// offset of the current directory to directory(), which reads it again through raw_. From there
// entry() describes each tag and values() decodes its contents. Everything goes to stdout through
// out_ as it is found, so the order of calls is the order of the output.
constexpr uint32_t kShownValues = 4096;
// Bounds how many SubIFD links of one entry are requested; an EXIF entry asks for just one.
constexpr uint32_t kFollowedSubIfds = 256;

bool isStripTag(uint16_t tag)
{
    return tag == TAG_STRIP_OFFSETS || tag == TAG_STRIP_BYTE_COUNTS || tag == TAG_TILE_OFFSETS ||
        tag == TAG_TILE_BYTE_COUNTS;
}

}  // namespace

JsonInfo::JsonInfo(const std::string &path, long flags) : path_(path), flags_(flags), out_(stdout)
{}

JsonInfo::~JsonInfo()
{
    // After a failed open() no array was begun, so nothing is written.
    if (opened_)
        out_.endArray();
}

bool JsonInfo::open()
{
    std::string reason;
    if (!raw_.open(path_, &reason)) {
        fail("%s: %s", path_.c_str(), reason.c_str());
        return false;
    }
    out_.beginArray();
    opened_ = true;
    return true;
}

void JsonInfo::page(TIFFHandle *tif, unsigned index)
{
    out_.beginObject();
    out_.key("page");
    out_.integer(index);
    out_.key("kind");
    out_.text(TIFFIsBigTIFF(tif) ? "BigTIFF" : "classic");
    uint16_t scheme = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TAG_COMPRESSION, &scheme);
    const CodecEntry *codec = TIFFFindCODEC(scheme);
    out_.key("compression");
    out_.beginObject();
    out_.key("scheme");
    out_.integer(scheme);
    out_.key("name");
    // A scheme without a registered codec still shows its number above, with a null name.
    codec ? out_.text(codec->name) : out_.null();
    out_.endObject();
    geometry(tif);
    // Uses the handle's current directory, so the caller must have moved it to the page being
    // described.
    directory(TIFFCurrentDirOffset64(tif), false, 0);
    out_.endObject();
}

void JsonInfo::geometry(TIFFHandle *tif)
{
    uint32_t w = 0, h = 0, rows = 0, tw = 0, tl = 0;
    // These defaults stand if a lookup gives nothing; width and length then show as 0.
    uint16_t spp = 1, bits = 1, planar = PLANAR_CONFIGURATION_CONTIG;
    TIFFGetField(tif, TAG_IMAGE_WIDTH, &w);
    TIFFGetField(tif, TAG_IMAGE_LENGTH, &h);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLES_PER_PIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TAG_BITS_PER_SAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TAG_PLANAR_CONFIGURATION, &planar);
    bool tiled = TIFFIsTiled(tif);
    out_.key("geometry");
    out_.beginObject();
    const std::pair<const char *, int64_t> sizes[] = {
        {"width", w}, {"length", h}, {"samples_per_pixel", spp}, {"bits_per_sample", bits}};
    for (const auto &s : sizes) {
        out_.key(s.first);
        out_.integer(s.second);
    }
    out_.key("planar");
    out_.text(planar == PLANAR_CONFIGURATION_SEPARATE ? "separate" : "contig");
    out_.key("layout");
    out_.text(tiled ? "tiles" : "strips");
    uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    out_.key("count");
    out_.integer(count);
    if (tiled) {
        TIFFGetField(tif, TAG_TILE_WIDTH, &tw);
        TIFFGetField(tif, TAG_TILE_LENGTH, &tl);
        out_.key("tile_width");
        out_.integer(tw);
        out_.key("tile_length");
        out_.integer(tl);
    } else {
        TIFFGetFieldDefaulted(tif, TAG_ROWS_PER_STRIP, &rows);
        out_.key("rows_per_strip");
        out_.integer(rows);
    }
    out_.key("scanline_size");
    out_.integer(TIFFScanlineSize(tif));
    out_.key(tiled ? "tile_size" : "strip_size");
    out_.integer(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif));
    const uint64_t *offsets = nullptr, *bytes = nullptr;
    // Both tables must hold at least count entries, because the loop below indexes them up to
    // count. If either falls short, "units" is left out altogether.
    if ((flags_ & DUMP_STRIP_TABLE) && TIFFGetStripOffsets64(tif, &offsets) >= count &&
        TIFFGetStripByteCounts64(tif, &bytes) >= count && offsets && bytes) {
        out_.key("units");
        out_.beginArray();
        for (uint32_t i = 0; i < count; i++) {
            out_.beginArray();
            out_.integer(int64_t(offsets[i]));
            out_.integer(int64_t(bytes[i]));
            out_.endArray();
        }
        out_.endArray();
    }
    out_.endObject();
}

/* A stored directory: its offset, its entries, and what hangs off it. */
void JsonInfo::directory(uint64_t offset, bool exif, int depth)
{
    RawDirectory dir;
    std::string fault;
    // A fault does not end the object: the error is written first, then whatever entries dir holds
    // are still listed.
    bool whole = raw_.readAnyDirectory(offset, &dir, &fault);
    out_.key("offset");
    out_.integer(int64_t(offset));
    if (!whole) {
        out_.key("error");
        out_.text(fault);
    }
    out_.key("tags");
    out_.beginArray();
    for (const RawEntry &e : dir.entries)
        entry(e, exif);
    out_.endArray();
    // This also bounds the recursion: linked directories are read at depth 1 and follow no links
    // of their own, so a file whose directories point at each other cannot loop.
    if (depth > 0 || exif)
        return;  // one level: a page's own SubIFDs and EXIF directory
    for (const RawEntry &e : dir.entries) {
        bool isExif = e.tag == TAG_EXIF_IFD_OFFSET;
        if ((e.tag != TAG_SUB_IFD && !isExif) || !RawTiff::linkType(e.type) || !e.count)
            continue;
        std::vector<uint64_t> links;
        // fault is reused here but not printed. An entry whose links cannot be read simply gets no
        // "exif" or "subifds" key.
        if (!raw_.links(e, isExif ? 1 : kFollowedSubIfds, &links, &fault))
            continue;  // its entry says why
        out_.key(isExif ? "exif" : "subifds");
        if (!isExif)
            out_.beginArray();
        for (uint64_t link : links) {
            out_.beginObject();
            // isExif selects the set of tag names, since EXIF tags are looked up separately in
            // entry().
            directory(link, isExif, depth + 1);
            out_.endObject();
        }
        if (!isExif)
            out_.endArray();
    }
}

void JsonInfo::entry(const RawEntry &e, bool exif)
{
    out_.beginObject();
    out_.key("tag");
    out_.integer(e.tag);
    out_.key("name");
    const char *name = tagName(e.tag, exif);
    name ? out_.text(name) : out_.null();
    out_.key("type");
    const char *type = RawTiff::typeName(e.type);
    // An unknown type is written as its number, so a reader of the JSON must accept a string or an
    // integer here.
    type ? out_.text(type) : out_.integer(e.type);
    out_.key("count");
    // JSON integers go out as int64_t, and a larger count would turn negative; as a double it
    // keeps its size but may lose its last digits.
    if (e.count <= uint64_t(INT64_MAX))
        out_.integer(int64_t(e.count));
    else
        out_.number(double(e.count));  // a hostile BigTIFF count
    // The colour map, transfer function and strip or tile tables can be long, so their values need
    // their flag. Without it the entry still has its tag, name, type and count, but no "value".
    bool wanted = !(e.tag == TAG_COLOR_MAP && !(flags_ & DUMP_COLOR_MAP)) &&
        !(e.tag == TAG_TRANSFER_FUNCTION && !(flags_ & DUMP_CURVES)) &&
        !(isStripTag(e.tag) && !(flags_ & DUMP_STRIP_TABLE));
    if (wanted)
        values(e);
    out_.endObject();
}

void JsonInfo::values(const RawEntry &e)
{
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::string fault;
    if (!raw_.decode(e, kShownValues, &numbers, &texts, &fault)) {
        out_.key("error");
        out_.text(fault);
        return;
    }
    out_.key("value");
    // An ASCII count is in bytes, so the number of decoded strings decides there. For other types
    // the stored count does: one SHORT prints as 8, three as [8, 8, 8], and a count of 0 as an
    // empty array.
    bool array = e.type == ASCII ? texts.size() > 1 : e.count != 1;
    if (array)
        out_.beginArray();
    for (const std::string &t : texts)
        out_.text(t);
    for (double n : numbers)
        out_.number(n);  // a zero denominator's NaN becomes null
    if (array)
        out_.endArray();
}
