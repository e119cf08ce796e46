// The tool's documentation, command by command, and its --help layout.
#include "help.h"

#include <algorithm>
#include <cstring>

#include "compressions.h"

namespace {

// Takes the length from the array's type at compile time, so a count cannot drift from its table
// when an option is added or dropped. A plain pointer does not compile here, where sizeof
// arithmetic would quietly give a wrong number.
template <size_t n> constexpr size_t countOf(const OptionHelp (&)[n]) { return n; }

// Each entry is {flag, words, text}; empty words mean there is no fixed list of values to
// complete. Adjacent string literals join with nothing between them, so each piece has to carry
// the space before the next word. The flags repeat the strings cmdInfo asks Args for, so renaming
// one means changing both places.
const OptionHelp kInfoOptions[] = {
    {"--page N", "", "print page N, counting from 0 (default 0)"},
    {"--all", "", "print every page"},
    {"--strips", "", "list every strip or tile with its offset and byte count"},
    {"--colormap", "", "list the colour map entries"},
    {"--curves", "", "list the transfer function curves"},
    {"--json", "",
     "print one JSON document instead: an array with an object per page holding \"page\", "
     "\"offset\" (of its directory), \"compression\" ({\"scheme\", \"name\"}), \"geometry\" "
     "({\"width\", \"length\", \"samples_per_pixel\", \"bits_per_sample\", \"planar\", "
     "\"layout\": \"strips\" or \"tiles\", \"count\", \"rows_per_strip\" or \"tile_width\" and "
     "\"tile_length\", \"scanline_size\", \"strip_size\" or \"tile_size\", and with --strips "
     "\"units\": [offset, byte count] pairs), \"tags\" (every stored entry in file order: "
     "{\"tag\", \"name\", \"type\", \"count\", \"value\"}) and, when present, \"subifds\" and "
     "\"exif\" (each {\"offset\", \"tags\"}). A value is a number when the count is 1 and an "
     "array otherwise; rationals are their quotient (null for a zero denominator); ASCII is a "
     "string, or an array of strings when it holds several. Arrays stop after 4096 values. "
     "ColorMap, TransferFunction and the strip tables carry values only with --colormap, "
     "--curves and --strips. An entry whose values cannot be read has \"error\" instead of "
     "\"value\". Texts are escaped; bytes that are not UTF-8 become U+FFFD"},
};

// The synopsis in kCommandHelp spells these options out a second time as plain text, so an option
// added here has to be added there too.
const OptionHelp kSetOptions[] = {
    {"--page N", "", "edit page N, counting from 0 (default 0)"},
    {"--delete TAG", "", "remove the tag; may be given several times"},
};

// The defaults named in the texts are prose and set nothing: a default changed in the command has
// to be changed here by hand.
const OptionHelp kCompareOptions[] = {
    {"--pages LIST", "", "compare these pages, counting from 0: 0,2-4 (default: every page)"},
    {"--tolerance T", "", "samples that differ by at most T count as equal"},
    {"--tags", "", "compare the stored tags too, the strip and tile offsets and byte counts aside"},
};

// Options with a closed set of values, such as --planar, list them in the words field separated by
// spaces; sizes, counts and page lists leave it empty. helpText prints the flag and the text but
// not the words, so the text has to explain the choices by itself.
const OptionHelp kCopyOptions[] = {
    {"--compression C", COMPRESSION_WORDS,
     "none, packbits, lzw[:predictor|:float], g3[:2d][:fill], g4, rle, rlew, orlolog, "
     "orlolog24, deflate[:LEVEL][:predictor], zstd[:LEVEL][:predictor] or jpeg[:QUALITY] "
     "(default: keep each page's)"},
    {"--tile WxH", "", "write tiles W pixels wide and H high, non-zero multiples of 16"},
    {"--rows-per-strip N", "", "write strips of N rows"},
    {"--pages LIST", "", "copy these pages of each input, counting from 0: 0,2-4"},
    {"--byte-order B", "big little", "write a big-endian or little-endian file"},
    {"--bigtiff", "",
     "write BigTIFF (8-byte offsets, no 4 GiB limit); chosen without it, with a note, when "
     "the output could pass 4 GiB"},
    {"--fill-order F", "msb lsb", "bit order of the data; lsb only for 1-bit images"},
    {"--planar P", "contig separate", "interleaved samples or one plane per sample"},
    {"--threads N", "",
     "decode and encode with N threads (default: the number of cores, at "
     "most 16); the file is the same for any N"},
};

// The level is a number but has just ten possible values, so they are listed as words, unlike the
// open-ended N of --page and --threads.
const OptionHelp kRenderOptions[] = {
    {"--page N", "", "render page N, counting from 0 (default 0)"},
    {"--orientation O", "top-left bottom-left",
     "the corner the first PNG row shows (default top-left: the picture as the file's "
     "Orientation tag means it)"},
    {"--level N", "0 1 2 3 4 5 6 7 8 9", "zlib level 0 to 9 (default 1: fast)"},
    {"--threads N", "", "render with N threads (default: the number of cores, at most 16)"},
};

// The --bigtiff text is a separate copy of the one in kCopyOptions; a change in wording has to be
// made in both.
const OptionHelp kSplitOptions[] = {
    {"--bigtiff", "",
     "write BigTIFF (8-byte offsets, no 4 GiB limit); chosen without it, with a note, when "
     "the output could pass 4 GiB"},
    {"--threads N", "",
     "decode and encode with N threads (default: the number of cores, at "
     "most 16)"},
};

}  // namespace

// The extern declaration in help.h, seen first, gives this const array external linkage; without
// that include it would be private to this file and users elsewhere would not link. The pointer
// and the count of a row must name the same array, because helpText walks the options by the count
// alone. A command without options has nullptr and 0, and the zero keeps the null pointer from
// being read.
const CommandHelp kCommandHelp[] = {
    {"info", "FILE [--page N | --all] [--strips] [--colormap] [--curves]",
     "print the directory of one or every page",
     "Prints the directory of one page, or of every page, as the library describes it. When "
     "a directory of the chain cannot be read, the pages before it are printed and the exit "
     "status is 1.",
     kInfoOptions, countOf(kInfoOptions)},
    {"copy", "IN... OUT [options]", "recompress, reorganise and merge pages into one file",
     "Copies pages into OUT, recompressing and reorganising them; several inputs are merged "
     "into one multi-page file. Every tag the output can carry is kept, the GeoTIFF tags "
     "among them. Memory: a page is streamed, never held whole. Stored strips or tiles are "
     "copied as they are when the layout and compression are kept; any other copy holds one "
     "strip or one row of tiles of every plane of the input and of the output at a time "
     "(per thread), whatever the size of the page. When some input cannot be read, what can "
     "be read is copied and the exit status is 1. An input may also be a PNG or a JPEG, "
     "told by its signature: PNG grey of 1 to 16 bits, grey with alpha, palette (kept as a "
     "palette), RGB and RGBA of 8 or 16 bits, alpha as unassociated ExtraSamples; tRNS "
     "transparency becomes an alpha sample (a palette with it becomes RGBA); JPEG grey, "
     "RGB and CMYK (Adobe's inverted CMYK made straight). PNG pHYs and JFIF density become "
     "the resolution tags. Their rows are streamed too, except that an interlaced PNG is "
     "read whole (at most 256 MiB) and a progressive JPEG is held whole by libjpeg (the "
     "same cap). A PNG or JPEG that cannot be read in full leaves no output.",
     kCopyOptions, countOf(kCopyOptions)},
    {"render", "IN OUT.png [--page N] [--orientation O] [--level N] [--threads N]",
     "render a page into a PNG",
     "Renders a page into a PNG whose colour type follows the image: grey (1, 2, 4, 8 or 16 "
     "bits), grey with alpha, RGB, RGB with alpha, or a palette. Alpha is written straight, "
     "as PNG wants it. The page is rendered band by band, so its size is not limited by "
     "memory.",
     kRenderOptions, countOf(kRenderOptions)},
    {"split", "IN PREFIX [--bigtiff] [--threads N]", "write one file per page",
     "Writes each page of IN to its own file PREFIX000.tif, PREFIX001.tif, and so on.",
     kSplitOptions, countOf(kSplitOptions)},
    {"sample", "OUT", "write a multi-page sample of what the library does",
     "Writes a five-page sample: an RGB gradient (LZW with the predictor), a fax page (Group "
     "4), a palette image (PackBits), tiled 16-bit grey and a high dynamic range page "
     "(OrloLog).",
     nullptr, 0},
    {"dump", "FILE", "print the raw structure of a file, even a damaged one",
     "Prints the file's structure as stored, read without the library, so that it shows files "
     "the library refuses: the header, every directory in chain order with its offset, each "
     "entry's tag, type, count and values (long arrays and texts shortened) or value offset, "
     "the next-directory link, and the SubIFD and EXIF directories. Damage (a looping chain, "
     "a structure running past the end of the file) is named after what could be read, and "
     "the exit status is then 1.",
     nullptr, 0},
    {"set", "FILE [--page N] TAG=VALUE ... [--delete TAG ...]",
     "change or remove tags of a page in place",
     "Changes or removes tags of a page in place. Tags are named as info prints them, or by "
     "number; values are read by the tag's type: a text, a number, a rational (300, 72.5 or "
     "300/1) or comma-separated values (PageNumber=1,3). The image data are not rewritten: a "
     "copy of the file gets a new directory for the page, and replaces the file only when it "
     "is complete. Tags that describe the layout or coding of the data (ImageWidth, "
     "Compression, StripOffsets, ...) cannot be set or deleted; copy rewrites those. Every "
     "value is checked before anything is written.",
     kSetOptions, countOf(kSetOptions)},
    {"compare", "A B [--pages LIST] [--tolerance T] [--tags]",
     "compare the pixels (and tags) of two files",
     "Decodes both files and compares them sample by sample, a strip or a row of tiles at a "
     "time, whatever their layout and compression. Prints the first difference of each page "
     "(x, y, sample and both values) and how many samples differ. The exit status is 0 when "
     "the files are equal, 1 when they differ or cannot be read.",
     kCompareOptions, countOf(kCompareOptions)},
};
// Written out with sizeof because countOf accepts arrays of OptionHelp alone. Other files see an
// array of unknown size in the header and cannot work the count out themselves.
const size_t kCommandCount = sizeof kCommandHelp / sizeof kCommandHelp[0];

// These stay out of a command's --help, since helpText lists just the options its CommandHelp
// points to.
const OptionHelp kCommonOptions[] = {
    {"--quiet", "", "with any command: print no warnings"},
    {"--help", "", "alone: list the commands; after a command: describe it"},
    {"--version", "", "print the library's version"},
};
const size_t kCommonOptionCount = countOf(kCommonOptions);

// Reuses OptionHelp for a two-column table: the status takes the place of the flag, and words
// stays empty because there is nothing to complete.
const OptionHelp kExitStatuses[] = {
    {"0", "", "everything was read and written"},
    {"1", "",
     "something could not be read or written: a page, a directory of the chain, a "
     "strip or tile, or the output; the message names the page and the file"},
    {"2", "",
     "the command line is wrong: an unknown option, a bad value, or an option that "
     "does not fit the image"},
    {"128+N", "", "stopped by signal N (SIGINT, SIGTERM, SIGHUP); the partial output is removed"},
};
const size_t kExitStatusCount = countOf(kExitStatuses);

// Here the flag field holds a whole command line, far wider than the 22 columns helpText gives a
// flag, so these entries need a layout of their own.
const OptionHelp kExamples[] = {
    {"rastkit info scan.tif --all", "", "print every page of scan.tif"},
    {"rastkit copy big.tif out.tif --compression lzw:predictor --tile 256x256", "",
     "recompress a large page into LZW tiles, streaming"},
    {"rastkit copy a.tif b.tif merged.tif", "", "merge two files into one"},
    {"rastkit copy scan.png photo.jpg pages.tif --compression lzw", "",
     "bring a PNG and a JPEG in as two pages"},
    {"rastkit render photo.tif photo.png --level 6", "", "render page 0 into a smaller PNG"},
    {"rastkit split fax.tif page-", "", "write page-000.tif, page-001.tif, ..."},
};
const size_t kExampleCount = countOf(kExamples);

// Matches the exact, case-sensitive name and returns a pointer into the static table, which the
// caller must not free. An unknown name gives null; cmdInfo dereferences the result unchecked and
// so relies on the "info" row being there. The name itself must not be null, as strcmp reads it.
const CommandHelp *findHelp(const char *name)
{
    // The range loop works because the array's full definition stands above; the header's
    // declaration alone has no bound. With a duplicate name the earlier row would win.
    for (const CommandHelp &c : kCommandHelp)
        if (!strcmp(c.name, name))
            return &c;
    return nullptr;
}

namespace {

/* Appends text wrapped at 79 columns, each line indented by `indent`. */
void wrap(std::string *out, const char *text, size_t indent, size_t first)
{
    // The caller says where the cursor already stands, since text such as a padded flag may
    // precede the first word on the line.
    size_t column = first;
    // Every round consumes a word, a run of spaces or both, so the loop ends. Only spaces separate
    // words: a newline inside the text would be copied as part of a word and throw the column
    // count off.
    for (const char *p = text; *p;) {
        size_t word = strcspn(p, " ");
        // The 1 is the space before the word. At column 75 a 3-letter word ends at 75 + 1 + 3 = 79
        // and stays, while a 4-letter word would reach 80 and moves down. A line that has no word
        // yet is not broken, so an overlong word is printed whole instead of leaving an empty line
        // before it.
        if (column > indent && column + 1 + word > 79) {
            *out += "\n" + std::string(indent, ' ');
            // Being back at the indent also marks the line as empty, so no space is put before its
            // first word.
            column = indent;
        } else if (column > indent) {
            *out += ' ';
            column++;
        }
        out->append(p, word);
        column += word;
        p += word;
        // Skips the whole run, so several spaces in the source text come out as one and trailing
        // spaces vanish.
        p += strspn(p, " ");
    }
}

}  // namespace

// Builds the usage line, the wrapped description and one hanging-indented entry per option, all
// from the table row.
std::string helpText(const CommandHelp &c)
{
    std::string out = std::string("usage: rastkit ") + c.name + " " + c.synopsis + "\n\n";
    wrap(&out, c.description, 0, 0);
    if (c.optionCount)
        out += "\n";
    // Each entry starts with its own newline. Together with the one added above, this leaves a
    // blank line between the description and the first option.
    for (size_t i = 0; i < c.optionCount; i++) {
        const OptionHelp &o = c.options[i];
        std::string flag = std::string("  ") + o.flag;
        // Pads to column 22, where the texts line up, but keeps at least one space after a longer
        // flag. "  --page N" is 10 characters and grows to 22; a flag of 25 would become 26. The
        // explicit size_t is needed because the two arguments differ in type.
        flag.resize(std::max<size_t>(flag.size() + 1, 22), ' ');
        out += "\n" + flag;
        // Continuation lines are indented by the same 22 as the padding above; the two numbers
        // have to change together.
        wrap(&out, o.text, 22, flag.size());
    }
    // There is no newline at the end: cmdInfo prints the text with puts, which adds it.
    return out;
}
