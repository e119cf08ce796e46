// Copying the tags of a page: fixed fields, arrays, custom and EXIF tags.
#include "page_tags.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The kind fixes which pointer types the variadic getter receives and how the value is passed to
// the setter. The compiler cannot check either, so a wrong kind would make the library write
// through a pointer of the wrong size.
enum Kind { kU16, kU32, kFloat, kDouble, kU16Pair, kFloat6 };

struct FixedTag {
    uint32_t tag;
    Kind kind;
};

// Tags that setLayout decides are left out, since copying them here would undo its choices.
// Subsampling is listed, which is why copyPage resets it after copyTags for JPEG read as RGB.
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

// Copies one tag if the input has it; an absent tag stays absent instead of being written with a
// default. Values go to the setter as int or double, the types that variadic arguments are
// promoted to.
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
        // The getter yields a pointer to an array the library owns, so nothing is freed here.
        if (TIFFGetField(in, f.tag, &array))
            TIFFSetField(out, f.tag, array);
        break;
    }
}

/* Records for tags the output does not know, with their names; they must
 * outlive the handles, and a deque never moves them. */
struct MergedRecord {
    std::string name;
    FieldInfo info;
};
std::deque<MergedRecord> gMergedRecords;

// Returns one lasting record for each pair of tag and type, so many pages with the same custom tag
// share it. The name is not compared: the first one seen stays.
const FieldInfo *recordFor(const FieldInfo *fi)
{
    for (const MergedRecord &r : gMergedRecords)
        if (r.info.tag == fi->tag && r.info.type == fi->type)
            return &r.info;
    gMergedRecords.push_back({fi->name ? fi->name : "Unknown", *fi});
    MergedRecord &r = gMergedRecords.back();
    // The name can be linked only once the record is in its final place, because a short string
    // keeps its characters inside the object and moving it would leave the pointer dangling.
    r.info.name = &r.name[0];
    return &r.info;
}

bool ensureKnown(TIFFHandle *out, const FieldInfo *fi)
{
    if (TIFFFindFieldInfo(out, fi->tag, fi->type))
        return true;
    TIFFMergeFieldInfo(out, recordFor(fi), 1);
    // Looking the tag up again is how a failed registration is noticed; copyCustom then skips the
    // tag.
    return TIFFFindFieldInfo(out, fi->tag, fi->type) != nullptr;
}

/* Offsets into the input file mean nothing in the output. */
bool isOffsetTag(uint32_t tag)
{
    return tag == TAG_EXIF_IFD_OFFSET || tag == TAG_GPS_IFD_OFFSET ||
        tag == TAG_INTEROPERABILITY_IFD_OFFSET || tag == TAG_SUB_IFD;
}

// Field information tells which of three forms the getter uses: a count with a pointer, a pointer
// alone, or a single value stored directly. Each needs different arguments. copyExif uses this for
// EXIF tags as well.
void copyCustom(TIFFHandle *in, TIFFHandle *out, uint32_t tag)
{
    const FieldInfo *fi = TIFFFieldWithTag(in, tag);
    if (!fi || isOffsetTag(tag) || !ensureKnown(out, fi))
        return;
    void *values = nullptr;
    if (fi->passCount) {
        uint32_t count32 = 0;
        uint16_t count16 = 0;
        // The getter writes the count in the width the field declares, so the variable has to be
        // 32 bits for COUNT_VAR32 and 16 bits otherwise.
        bool ok = fi->readCount == COUNT_VAR32 ? TIFFGetField(in, tag, &count32, &values)
                                               : TIFFGetField(in, tag, &count16, &values);
        if (ok)
            TIFFSetField(out, tag, int(fi->readCount == COUNT_VAR32 ? count32 : count16), values);
        return;
    }
    // Strings, arrays of fixed length and those with a negative count come back as a pointer, with
    // no count passed in either direction.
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
    // The getter fills only as many bytes as the type has, so the switch below has to read the
    // member of that same width.
    if (!TIFFGetField(in, tag, &v))
        return;
    switch (fi->type) {
    case BYTE:
    case UNDEFINED:
        TIFFSetField(out, tag, int(v.b));
        break;
    case SBYTE:
        // The cast restores the sign: a stored byte of 0xFF is passed on as -1 and not 255.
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
    // Rationals are exchanged with the library as float values, so they share the path of FLOAT.
    case RATIONAL:
    case SRATIONAL:
    case FLOAT:
        TIFFSetField(out, tag, double(v.f));
        break;
    case DOUBLE:
        TIFFSetField(out, tag, v.d);
        break;
    // Types not listed above are left out of the output.
    default:
        break;
    }
}

void copyArrays(TIFFHandle *in, TIFFHandle *out)
{
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(in, TAG_SAMPLES_PER_PIXEL, &samples);
    uint16_t *r, *g, *b;
    if (TIFFGetField(in, TAG_COLOR_MAP, &r, &g, &b))
        TIFFSetField(out, TAG_COLOR_MAP, r, g, b);
    uint16_t extra = 0, *kinds = nullptr;
    TIFFGetFieldDefaulted(in, TAG_EXTRA_SAMPLES, &extra, &kinds);
    // Extra samples have no transfer curve. RGB with alpha gives 4 - 1 = 3 and has three curves;
    // grey with alpha gives 2 - 1 = 1 and has one, so asking for three would leave g and b without
    // a valid value.
    if (samples - extra > 1) {
        if (TIFFGetField(in, TAG_TRANSFER_FUNCTION, &r, &g, &b))
            TIFFSetField(out, TAG_TRANSFER_FUNCTION, r, g, b);
    } else if (TIFFGetField(in, TAG_TRANSFER_FUNCTION, &r)) {
        TIFFSetField(out, TAG_TRANSFER_FUNCTION, r);
    }
    char *names = nullptr;
    if (TIFFGetField(in, TAG_INK_NAMES, &names) && names) {
        int length = 0;
        // The names lie one after another, each with its terminating zero, and the setter needs
        // their total length. For two samples named "Cyan" and "Magenta" that is 5 + 8 = 13.
        for (int i = 0; i < samples; i++)
            length += int(strlen(names + length)) + 1;
        TIFFSetField(out, TAG_INK_NAMES, length, names);
    }
}

}  // namespace

void copyTags(TIFFHandle *in, TIFFHandle *out)
{
    for (const FixedTag &f : kFixedTags)
        copyFixed(in, out, f);
    copyArrays(in, out);
    std::vector<uint32_t> custom;
    for (int i = 0, n = TIFFGetTagListCount(in); i < n; i++)
        custom.push_back(TIFFGetTagListEntry(in, i));
    for (uint32_t tag : custom)
        copyCustom(in, out, tag);
}

/* Copies the page's EXIF directory, if it has one, as an unlinked directory
 * of the output, and returns its offset (0 when there is none).  It runs
 * first: it rereads the input page and starts the output page afresh.
 * Offsets are 64-bit: either file may be BigTIFF. */
uint64_t copyExif(TIFFHandle *in, TIFFHandle *out)
{
    uint64_t offset = 0;
    // Returning here leaves both handles as they were, so the output page is not restarted.
    if (!TIFFGetIFDOffset64(in, TAG_EXIF_IFD_OFFSET, &offset) || offset == 0)
        return 0;
    // Reading the EXIF directory replaces the input's current one, so the page number is saved to
    // return to it below, even if that read fails.
    const uint16_t page = TIFFCurrentDirectory(in);
    uint64_t written = 0;
    if (TIFFReadEXIFDirectory64(in, offset)) {
        size_t count = 0;
        const FieldInfo *exif = _TIFFGetExifFieldInfo(&count);
        // The EXIF fields have to be known to the output before copyCustom can set them.
        TIFFMergeFieldInfo(out, exif, int(count));
        for (int i = 0, n = TIFFGetTagListCount(in); i < n; i++)
            copyCustom(in, out, TIFFGetTagListEntry(in, i));
        // A failed write gives 0, so copyPage links no EXIF directory and the page goes on without
        // it.
        if (!TIFFWriteCustomDirectory64(out, &written))
            written = 0;
        // Starts an empty directory, so the EXIF tags just set do not end up in the page as well.
        TIFFCreateDirectory(out);
    }
    TIFFSetDirectory(in, page);
    return written;
}
