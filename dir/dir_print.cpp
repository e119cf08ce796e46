/*
 * dir_print.cpp - TIFFPrintDirectory: the human-readable dump of the
 * current directory.  Fixed tags print in a fixed order, one line or block
 * each when their field bit is set; then every custom value, the codec's
 * own tags through its print hook, and on request the strip table.  The
 * text is an interface: tools and tests compare it exactly.
 *
 * Arrays are printed by the lengths they were stored with (colour map and
 * transfer curves by their own counts, custom values by their own records),
 * never by what BitsPerSample says now.
 */
#include "dir/field_types.h"

namespace {

// One named value of a tag. Tables of these are searched by nameOf, so their values may have gaps
// and may start at 1; the order of entries does not matter.
struct ValueName {
    uint32_t value;
    const char *name;
};

// Indexed directly by the orientation value, so the position of a string is its meaning and
// nothing may be inserted or reordered. Slot 0 has no name and holds the same text printNumeric
// would give for 0.
constexpr const char *kOrientNames[] = {
    "0 (0x0)",
    "row 0 top, col 0 lhs",
    "row 0 top, col 0 rhs",
    "row 0 bottom, col 0 rhs",
    "row 0 bottom, col 0 lhs",
    "row 0 lhs, col 0 top",
    "row 0 rhs, col 0 top",
    "row 0 rhs, col 0 bottom",
    "row 0 lhs, col 0 bottom",
};
// Indexed by the photometric value, like kOrientNames. Slot 7 has no name, so it spells out the
// numeric form and keeps "CIE L*a*b*" at index 8.
constexpr const char *kPhotoNames[] = {
    "min-is-white",      "min-is-black", "RGB color", "palette color (RGB from colormap)",
    "transparency mask", "separated",    "YCbCr",     "7 (0x7)",
    "CIE L*a*b*",
};
// Photometric values beyond the end of kPhotoNames, looked up by value rather than by index.
constexpr ValueName kPhotoExtras[] = {{PHOTOMETRIC_LOGL, "CIE Log2(L)"},
                                      {PHOTOMETRIC_LOGLUV, "CIE Log2(L) (u',v')"}};
constexpr ValueName kSampleFormats[] = {
    {1, "unsigned integer"},       {2, "signed integer"},
    {3, "IEEE floating point"},    {4, "void"},
    {5, "complex signed integer"}, {6, "complex IEEE floating point"}};
constexpr ValueName kThreshholdings[] = {
    {1, "bilevel art scan"}, {2, "halftone or dithered scan"}, {3, "error diffused"}};
constexpr ValueName kFillOrders[] = {{1, "msb-to-lsb"}, {2, "lsb-to-msb"}};
constexpr ValueName kPositionings[] = {{1, "centered"}, {2, "cosited"}};
constexpr ValueName kPlanarConfigs[] = {{1, "single image plane"}, {2, "separate image planes"}};
// With one entry, an ink set of 2 finds no name and prints as "2 (0x2)".
constexpr ValueName kInkSets[] = {{INK_SET_CMYK, "CMYK"}};
constexpr ValueName kExtraKinds[] = {{0, "unspecified"}, {1, "assoc-alpha"}, {2, "unassoc-alpha"}};
// Entry i names bit i of the subfile type, so the length must match the loop bound of 3 in
// printSubfileType.
constexpr const char *kSubfileKinds[] = {"reduced-resolution image", "multi-page document",
                                         "transparency mask"};

// The common fallback for values without a name: 16 prints as "16 (0x10)". It ends the line, so it
// cannot be used inside a list.
void printNumeric(FILE *f, uint32_t value)
{
    fprintf(f, "%u (0x%x)\n", unsigned(value), unsigned(value));
}

// Linear search that returns nullptr when the value has no entry, which callers take as the cue to
// print the number. N is deduced from the array reference, so the table must be passed as a real
// array, not as a pointer.
template <size_t N> const char *nameOf(uint32_t value, const ValueName (&names)[N])
{
    for (const ValueName &entry : names) {
        if (entry.value == value)
            return entry.name;
    }
    return nullptr;
}

/* The label, then the value's name or its numeric form. */
template <size_t N>
void printNamed(FILE *f, const char *label, uint32_t value, const ValueName (&names)[N])
{
    fputs(label, f);
    const char *name = nameOf(value, names);
    // Both branches write the newline, so callers must not add one.
    if (name != nullptr)
        fprintf(f, "%s\n", name);
    else
        printNumeric(f, value);
}

void printSubfileType(FILE *f, uint32_t type)
{
    fputs("  Subfile Type:", f);
    // The first name follows a space and later ones a slash: type 5 (bits 0 and 2) gives
    // "reduced-resolution image/transparency mask (5 = 0x5)". Type 0 gives no names, just "(0 =
    // 0x0)", and bits above 2 show up in the number alone.
    const char *separator = " ";
    for (unsigned i = 0; i < 3; i++) {
        if (type & (1u << i)) {
            fprintf(f, "%s%s", separator, kSubfileKinds[i]);
            separator = "/";
        }
    }
    fprintf(f, " (%lu = 0x%lx)\n", (unsigned long)type, (unsigned long)type);
}

void printResolution(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    fprintf(f, "  Resolution: %g, %g", d.xResolution, d.yResolution);
    // Without a stored unit the line ends after the two numbers, which keeps a missing unit
    // distinct from an explicit "(unitless)".
    if (fieldIsSet(handle, FIELDBIT_RESOLUTION_UNIT)) {
        switch (d.resolutionUnit) {
        case RESOLUTION_UNIT_INCH:
            fputs(" pixels/inch", f);
            break;
        case RESOLUTION_UNIT_CENTIMETER:
            fputs(" pixels/cm", f);
            break;
        case RESOLUTION_UNIT_NONE:
            fputs(" (unitless)", f);
            break;
        default:
            fprintf(f, " (unit %u = 0x%x)", unsigned(d.resolutionUnit), unsigned(d.resolutionUnit));
            break;
        }
    }
    fputc('\n', f);
}

/* Sections 2 to 6: subfile type, sizes, resolution, position. */
void printGeometry(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    if (fieldIsSet(handle, FIELDBIT_SUBFILE_TYPE))
        printSubfileType(f, d.subfileType);
    // Depth shares the line of width and length, so a depth bit set without the size bit prints
    // nothing. The tile block below follows the same rule.
    if (fieldIsSet(handle, FIELDBIT_IMAGE_SIZE)) {
        fprintf(f, "  Image Width: %lu Image Length: %lu", (unsigned long)d.imageWidth,
                (unsigned long)d.imageLength);
        if (fieldIsSet(handle, FIELDBIT_IMAGE_DEPTH))
            fprintf(f, " Image Depth: %lu", (unsigned long)d.imageDepth);
        fputc('\n', f);
    }
    if (fieldIsSet(handle, FIELDBIT_TILE_SIZE)) {
        fprintf(f, "  Tile Width: %lu Tile Length: %lu", (unsigned long)d.tileWidth,
                (unsigned long)d.tileLength);
        if (fieldIsSet(handle, FIELDBIT_TILE_DEPTH))
            fprintf(f, " Tile Depth: %lu", (unsigned long)d.tileDepth);
        fputc('\n', f);
    }
    if (fieldIsSet(handle, FIELDBIT_RESOLUTION))
        printResolution(handle, f);
    if (fieldIsSet(handle, FIELDBIT_POSITION))
        fprintf(f, "  Position: %g, %g\n", d.xPosition, d.yPosition);
}

void printCompression(FILE *f, uint16_t scheme)
{
    fputs("  Compression Scheme: ", f);
    // The name comes from the codec lookup, not from a table here, so the text depends on which
    // codecs are found; a scheme with no codec or an unnamed one prints as a number.
    const CodecEntry *codec = TIFFFindCODEC(scheme);
    if (codec != nullptr && codec->name != nullptr)
        fprintf(f, "%s\n", codec->name);
    else
        printNumeric(f, scheme);
}

void printPhotometric(FILE *f, uint16_t photometric)
{
    // The bound is taken from the array itself, so values 0 to 8 index kPhotoNames and larger ones
    // go to kPhotoExtras, then to the numeric form.
    if (photometric < sizeof kPhotoNames / sizeof kPhotoNames[0])
        fprintf(f, "  Photometric Interpretation: %s\n", kPhotoNames[photometric]);
    else
        printNamed(f, "  Photometric Interpretation: ", photometric, kPhotoExtras);
}

void printExtraSamples(FILE *f, const DirValues &d)
{
    // Two samples with kinds 0 and 2 print as "2<unspecified, unassoc-alpha>". The count is
    // written first, so it still appears, followed by "<>", when sampleInfo is null.
    fprintf(f, "  Extra Samples: %u<", unsigned(d.extraSamples));
    const char *separator = "";
    for (uint32_t i = 0; d.sampleInfo != nullptr && i < d.extraSamples; i++) {
        const char *name = nameOf(d.sampleInfo[i], kExtraKinds);
        // The numeric form is written out here because printNumeric would break the line inside
        // the angle brackets.
        if (name != nullptr)
            fprintf(f, "%s%s", separator, name);
        else
            fprintf(f, "%s%u (0x%x)", separator, unsigned(d.sampleInfo[i]),
                    unsigned(d.sampleInfo[i]));
        separator = ", ";
    }
    fputs(">\n", f);
}

/* Names are NUL-separated; the setter ends the text with a terminator,
 * checked here before any name is read. */
void printInkNames(FILE *f, const DirValues &d)
{
    fputs("  Ink Names: ", f);
    const char *name = d.inkNames;
    const char *end = d.inkNames + d.inkNamesLength;
    // The null and length tests must come before end[-1], which would otherwise read ahead of the
    // text. A NUL in the last byte is what bounds strlen below: every name starting before end
    // also stops before end.
    const bool terminated = name != nullptr && d.inkNamesLength > 0 && end[-1] == '\0';
    const char *separator = "";
    // Stops at whichever comes first, one name per sample or the end of the text. "C\0M\0" has
    // length 4: with two or more samples it prints "C, M", with one sample just "C". Text that is
    // not terminated prints as an empty list.
    for (uint32_t i = 0; terminated && i < d.samplesPerPixel && name < end; i++) {
        fputs(separator, f);
        _TIFFprintAscii(f, name);
        name += strlen(name) + 1;
        separator = ", ";
    }
    fputc('\n', f);
}

/* Sections 7 to 14: sample layout and colour model. */
void printSampleFields(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    if (fieldIsSet(handle, FIELDBIT_BITS_PER_SAMPLE))
        fprintf(f, "  Bits/Sample: %u\n", unsigned(d.bitsPerSample));
    if (fieldIsSet(handle, FIELDBIT_SAMPLE_FORMAT))
        printNamed(f, "  Sample Format: ", d.sampleFormat, kSampleFormats);
    if (fieldIsSet(handle, FIELDBIT_COMPRESSION))
        printCompression(f, d.compression);
    if (fieldIsSet(handle, FIELDBIT_PHOTOMETRIC))
        printPhotometric(f, d.photometric);
    // A stored count of zero is treated like a missing field, so no empty "0<>" line appears.
    if (fieldIsSet(handle, FIELDBIT_EXTRA_SAMPLES) && d.extraSamples != 0)
        printExtraSamples(f, d);
    if (fieldIsSet(handle, FIELDBIT_INK_NAMES))
        printInkNames(f, d);
    if (fieldIsSet(handle, FIELDBIT_THRESHHOLDING))
        /* One h in the dump, unlike the tag's name: kept on purpose. */
        printNamed(f, "  Thresholding: ", d.threshholding, kThreshholdings);
    if (fieldIsSet(handle, FIELDBIT_FILL_ORDER))
        printNamed(f, "  FillOrder: ", d.fillOrder, kFillOrders);
}

/* Sections 15 to 26: layout of the data in the file. */
void printLayoutFields(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    uint16_t horizontal = 0, vertical = 0;
    // The pair is fetched through TIFFGetField instead of being read from d, and the line is left
    // out when that call fails, so the initial zeros are not printed after a failure.
    if (fieldIsSet(handle, FIELDBIT_YCBCR_SUBSAMPLING) &&
        TIFFGetField(handle, TAG_YCBCR_SUBSAMPLING, &horizontal, &vertical))
        fprintf(f, "  YCbCr Subsampling: %u, %u\n", unsigned(horizontal), unsigned(vertical));
    if (fieldIsSet(handle, FIELDBIT_YCBCR_POSITIONING))
        printNamed(f, "  YCbCr Positioning: ", d.ycbcrPositioning, kPositionings);
    if (fieldIsSet(handle, FIELDBIT_HALFTONE_HINTS))
        fprintf(f, "  Halftone Hints: light %u dark %u\n", unsigned(d.halftoneHints[0]),
                unsigned(d.halftoneHints[1]));
    if (fieldIsSet(handle, FIELDBIT_ORIENTATION)) {
        fputs("  Orientation: ", f);
        // The table has slots 0 to 8; a value of 9 or more must not index it and prints as a
        // number.
        if (d.orientation < sizeof kOrientNames / sizeof kOrientNames[0])
            fprintf(f, "%s\n", kOrientNames[d.orientation]);
        else
            printNumeric(f, d.orientation);
    }
    if (fieldIsSet(handle, FIELDBIT_SAMPLES_PER_PIXEL))
        fprintf(f, "  Samples/Pixel: %u\n", unsigned(d.samplesPerPixel));
    if (fieldIsSet(handle, FIELDBIT_ROWS_PER_STRIP)) {
        fputs("  Rows/Strip: ", f);
        // The largest 32-bit value stands for a strip without a row limit, so it prints as a word
        // instead of 4294967295.
        if (d.rowsPerStrip == UINT32_MAX)
            fputs("(infinite)\n", f);
        else
            fprintf(f, "%lu\n", (unsigned long)d.rowsPerStrip);
    }
    if (fieldIsSet(handle, FIELDBIT_MIN_SAMPLE))
        fprintf(f, "  Min Sample Value: %u\n", unsigned(d.minSampleValue));
    if (fieldIsSet(handle, FIELDBIT_MAX_SAMPLE))
        fprintf(f, "  Max Sample Value: %u\n", unsigned(d.maxSampleValue));
    if (fieldIsSet(handle, FIELDBIT_SMIN_SAMPLE))
        fprintf(f, "  SMin Sample Value: %g\n", d.sMinSampleValue);
    if (fieldIsSet(handle, FIELDBIT_SMAX_SAMPLE))
        fprintf(f, "  SMax Sample Value: %g\n", d.sMaxSampleValue);
    if (fieldIsSet(handle, FIELDBIT_PLANAR_CONFIG))
        printNamed(f, "  Planar Configuration: ", d.planarConfig, kPlanarConfigs);
    if (fieldIsSet(handle, FIELDBIT_PAGE_NUMBER))
        fprintf(f, "  Page Number: %u-%u\n", unsigned(d.pageNumber[0]), unsigned(d.pageNumber[1]));
}

void printColorMap(FILE *f, const DirValues &d, long flags)
{
    fputs("  Color Map: ", f);
    // Without the flag the dump just states that the map exists, which keeps the output short: a
    // map for 8-bit samples has 256 rows.
    if (!(flags & DUMP_COLOR_MAP)) {
        fputs("(present)\n", f);
        return;
    }
    fputc('\n', f);
    // Each row reads all three channels, so one missing channel drops every row. The heading line
    // is already complete at this point.
    if (d.colormap[0] == nullptr || d.colormap[1] == nullptr || d.colormap[2] == nullptr)
        return;
    for (uint32_t i = 0; i < d.colormapCount; i++)
        fprintf(f, "   %5lu: %5u %5u %5u\n", (unsigned long)i, unsigned(d.colormap[0][i]),
                unsigned(d.colormap[1][i]), unsigned(d.colormap[2][i]));
}

void printTransferFunction(FILE *f, const DirValues &d, long flags)
{
    fputs("  Transfer Function: ", f);
    if (!(flags & DUMP_CURVES)) {
        fputs("(present)\n", f);
        return;
    }
    fputc('\n', f);
    // Curve 0 is required because every row starts with it; the further curves are optional and
    // are counted below.
    if (d.transferFunction[0] == nullptr)
        return;
    /* Further curves up to SamplesPerPixel - 1, never beyond those held. */
    uint32_t curves = 1;
    // Counts the leading run of usable curves, starting at 1 because curve 0 was checked above.
    // With 4 samples and 3 tables held it stops at 3, giving three columns; a null table ends the
    // run early. The bound on transferFunctionTables must be tested before the pointer is read.
    while (curves < d.samplesPerPixel && curves < d.transferFunctionTables &&
           d.transferFunction[curves] != nullptr)
        curves++;
    // One row per table index, with the curves side by side. All curves are read up to the same
    // transferFunctionCount, so each must hold that many entries.
    for (uint32_t i = 0; i < d.transferFunctionCount; i++) {
        fprintf(f, "    %2lu: %5u", (unsigned long)i, unsigned(d.transferFunction[0][i]));
        for (uint32_t c = 1; c < curves; c++)
            fprintf(f, " %5u", unsigned(d.transferFunction[c][i]));
        fputc('\n', f);
    }
}

/* Sections 27 to 29: tables. */
void printTables(TIFFHandle *handle, FILE *f, long flags)
{
    const DirValues &d = handle->dir;
    if (fieldIsSet(handle, FIELDBIT_COLORMAP))
        printColorMap(f, d, flags);
    if (fieldIsSet(handle, FIELDBIT_TRANSFER_FUNCTION))
        printTransferFunction(f, d, flags);
    // The array is tested along with the field bit, so a null list omits the heading too, unlike
    // the colour map and the transfer function.
    if (fieldIsSet(handle, FIELDBIT_SUBIFD) && d.subIfdOffsets != nullptr) {
        fputs("  SubIFD Offsets:", f);
        for (uint32_t i = 0; i < d.subIfdCount; i++)
            fprintf(f, " %5llu", (unsigned long long)d.subIfdOffsets[i]);
        fputc('\n', f);
    }
}

using rk::memoryValueAt;

/* Held as floats in memory: FLOAT and the rationals. */
bool isFloatType(FieldType type) { return rk::typeFacts(type).form == rk::ValueForm::Float; }
// These types are at most 32 bits wide, so a value passed through the double of memoryValueAt
// converts back to unsigned without loss.
bool isUnsignedType(FieldType type) { return type == BYTE || type == SHORT || type == LONG; }

/* The values of a custom tag by their stored type, comma-separated. */
void printValueList(FILE *f, FieldType type, uint32_t count, const void *values)
{
    // Text is written up to its NUL and count is not consulted, so the stored value must be
    // terminated.
    if (type == ASCII) {
        fputs(static_cast<const char *>(values), f);
        return;
    }
    for (uint32_t j = 0; j < count; j++) {
        if (j > 0)
            fputc(',', f);
        // A double holds every integer of up to 32 bits exactly, but not every 64-bit one:
        // 9007199254740993 would become 9007199254740992. The LONG8, SLONG8 and IFD8 cases
        // therefore ignore v and read the array directly.
        const double v = memoryValueAt(type, values, j);
        switch (type) {
        case BYTE:
        case SHORT:
            fprintf(f, "%u", unsigned(v));
            break;
        case LONG:
            fprintf(f, "%lu", (unsigned long)v);
            break;
        case RATIONAL:
        case SRATIONAL:
        case FLOAT:
        case DOUBLE:
            fprintf(f, "%f", v);
            break;
        case SBYTE:
        case SSHORT:
            fprintf(f, "%d", int(v));
            break;
        case UNDEFINED:
            fprintf(f, "0x%x", unsigned(v));
            break;
        case SLONG:
            fprintf(f, "%ld", long(v));
            break;
        case IFD:
            /* Decimal followed by the letters "lx": kept on purpose. */
            fprintf(f, "0x%ulx", unsigned(v));
            break;
        case LONG8:
            fprintf(f, "%llu", (unsigned long long)static_cast<const uint64_t *>(values)[j]);
            break;
        case SLONG8:
            fprintf(f, "%lld", (long long)static_cast<const int64_t *>(values)[j]);
            break;
        case IFD8:
            fprintf(f, "0x%llx", (unsigned long long)static_cast<const uint64_t *>(values)[j]);
            break;
        // All elements share one type, so this is reached on the first element or not at all;
        // returning keeps the message from repeating once per element.
        default:
            fputs("<unsupported data type in TIFFPrint>", f);
            return;
        }
    }
}

/* Tags with a format of their own; false when the value does not have
 * the shape that format needs, so that it prints generically. */
bool printDedicated(FILE *f, const CustomValue &cv)
{
    const FieldType type = cv.info->type;
    // The caller passes records with a positive count and a non-null value, so n is at least 1 and
    // cases that read just element 0 need no count check.
    const uint32_t n = uint32_t(cv.count);
    const void *v = cv.value;
    // Each case tests the shape before it writes anything, so a false return leaves no partial
    // output ahead of the generic line.
    switch (cv.info->tag) {
    case TAG_WHITE_POINT:
        if (!isFloatType(type) || n < 2)
            return false;
        fprintf(f, "  White Point: %g-%g\n", memoryValueAt(type, v, 0), memoryValueAt(type, v, 1));
        return true;
    case TAG_INK_SET:
        if (!isUnsignedType(type))
            return false;
        printNamed(f, "  Ink Set: ", uint32_t(memoryValueAt(type, v, 0)), kInkSets);
        return true;
    case TAG_DOT_RANGE:
        if (!isUnsignedType(type) || n < 2)
            return false;
        fprintf(f, "  Dot Range: %u-%u\n", unsigned(memoryValueAt(type, v, 0)),
                unsigned(memoryValueAt(type, v, 1)));
        return true;
    case TAG_REFERENCE_BLACK_WHITE:
        if (!isFloatType(type) || n < 6)
            return false;
        fputs("  Reference Black/White:\n", f);
        // Six values form three pairs: row 2 reads elements 4 and 5, hence the minimum of 6 above.
        for (int i = 0; i < 3; i++)
            fprintf(f, "    %2d: %5g %5g\n", i, memoryValueAt(type, v, 2 * i),
                    memoryValueAt(type, v, 2 * i + 1));
        return true;
    case TAG_XML_PACKET:
        // With one-byte elements the count is also the byte length that fwrite needs. The packet
        // is written by length, so it needs no terminator and may contain NULs.
        if (_TIFFDataSize(type) != 1)
            return false;
        fputs("  XMLPacket (XMP Metadata):\n", f);
        fwrite(v, 1, n, f);
        fputc('\n', f);
        return true;
    case TAG_RICH_TIFF_IPTC:
        // The size is the count times four, so 10 elements are reported as 40 bytes. The data
        // itself is not read, as with the next two tags.
        fprintf(f, "  RichTIFFIPTC Data: <present>, %lu bytes\n", (unsigned long)n * 4);
        return true;
    case TAG_PHOTOSHOP:
        fprintf(f, "  Photoshop Data: <present>, %lu bytes\n", (unsigned long)n);
        return true;
    case TAG_ICC_PROFILE:
        fprintf(f, "  ICC Profile: <present>, %lu bytes\n", (unsigned long)n);
        return true;
    case TAG_STO_NITS:
        if (type != DOUBLE)
            return false;
        fprintf(f, "  Sample to Nits conversion factor: %.4e\n", memoryValueAt(type, v, 0));
        return true;
    default:
        return false;
    }
}

/* The custom values, each read by its own record so that the element
 * width always matches the stored array. */
void printCustomValues(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    for (int i = 0; i < d.customValueCount; i++) {
        const CustomValue &cv = d.customValues[i];
        if (cv.info == nullptr)
            continue;
        // The handle's table supplies just the name and decides whether the tag is shown at all;
        // the type used for reading comes from cv.info, since the record found by tag alone may
        // have a different type.
        const FieldInfo *fip = TIFFFieldWithTag(handle, cv.info->tag);
        if (fip == nullptr)
            continue;
        // An empty value skips printDedicated, which reads elements without checking for this, and
        // prints as the tag name with nothing after the colon.
        const bool empty = cv.count <= 0 || cv.value == nullptr;
        if (!empty && printDedicated(f, cv))
            continue;
        fprintf(f, "  %s: ", fip->name);
        if (!empty)
            printValueList(f, cv.info->type, uint32_t(cv.count), cv.value);
        // Ends the generic line; the dedicated formats write their own newlines and have already
        // continued the loop.
        fputc('\n', f);
    }
}

void printStripTable(TIFFHandle *handle, FILE *f)
{
    const DirValues &d = handle->dir;
    fprintf(f, "  %lu %s:\n", (unsigned long)d.stripCount, isTiled(handle) ? "Tiles" : "Strips");
    // The count line is written before this test, so it appears even when the arrays were not
    // loaded. Rows need both arrays, each with stripCount entries, and show the offset followed by
    // the byte count.
    if (d.stripOffsets == nullptr || d.stripByteCounts == nullptr)
        return;
    for (uint32_t i = 0; i < d.stripCount; i++)
        fprintf(f, "    %3lu: [%8llu, %8llu]\n", (unsigned long)i,
                (unsigned long long)d.stripOffsets[i], (unsigned long long)d.stripByteCounts[i]);
}

}  // namespace

extern "C" {

// Runs the sections in the fixed order of the dump, so moving a call changes the output. The field
// bits in handle decide what each section prints, while flags affects the tables, the codec hook
// and the strip list.
void TIFFPrintDirectory(TIFFHandle *handle, FILE *f, long flags)
{
    fprintf(f, "TIFF Directory at offset 0x%lx (%lu)\n", (unsigned long)handle->dirOffset,
            (unsigned long)handle->dirOffset);
    printGeometry(handle, f);
    printSampleFields(handle, f);
    printLayoutFields(handle, f);
    printTables(handle, f, flags);
    printCustomValues(handle, f);
    // The hook is optional. It runs after the custom values and receives the same flags, so a
    // codec can honour the caller's choice of detail.
    if (handle->tagMethods.printdir != nullptr)
        handle->tagMethods.printdir(handle, f, flags);
    // The strip list can be long, so it needs both the caller's request and the strip offsets
    // field bit.
    if ((flags & DUMP_STRIP_TABLE) && fieldIsSet(handle, FIELDBIT_STRIP_OFFSETS))
        printStripTable(handle, f);
}

}  // extern "C"
