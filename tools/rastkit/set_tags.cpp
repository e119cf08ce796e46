/*
 * rastkit set: changes or removes tags of one page.  The image data stay
 * where they are: a copy of the file gets a new directory for the page,
 * appended at its end and linked in place of the old one, and the copy is
 * renamed over the file only when it is complete.  Tags that describe how
 * the data are laid out or coded are refused, and every value is checked
 * (by its type, its count and the library's own rules) before anything is
 * written.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "help.h"
#include "output.h"
#include "raw_tiff.h"
#include "tag_value.h"

namespace {

// What the image data depend on, and offsets into the file.
const uint32_t kLayoutTags[] = {TAG_IMAGE_WIDTH,
                                TAG_IMAGE_LENGTH,
                                TAG_BITS_PER_SAMPLE,
                                TAG_COMPRESSION,
                                TAG_FILL_ORDER,
                                TAG_STRIP_OFFSETS,
                                TAG_SAMPLES_PER_PIXEL,
                                TAG_ROWS_PER_STRIP,
                                TAG_STRIP_BYTE_COUNTS,
                                TAG_PLANAR_CONFIGURATION,
                                TAG_FREE_OFFSETS,
                                TAG_FREE_BYTE_COUNTS,
                                TAG_GROUP3_OPTIONS,
                                TAG_GROUP4_OPTIONS,
                                TAG_PREDICTOR,
                                TAG_TILE_WIDTH,
                                TAG_TILE_LENGTH,
                                TAG_TILE_OFFSETS,
                                TAG_TILE_BYTE_COUNTS,
                                TAG_SUB_IFD,
                                TAG_SAMPLE_FORMAT,
                                347 /* JPEGTables */,
                                TAG_DATA_TYPE,
                                TAG_IMAGE_DEPTH,
                                TAG_TILE_DEPTH,
                                TAG_EXIF_IFD_OFFSET,
                                TAG_GPS_IFD_OFFSET,
                                TAG_INTEROPERABILITY_IFD_OFFSET,
                                513 /* JPEGInterchangeFormat */,
                                514 /* JPEGInterchangeFormatLength */};

// Arrays sized by BitsPerSample that the tool does not take on the command line.
const uint32_t kTableTags[] = {TAG_COLOR_MAP, TAG_TRANSFER_FUNCTION};

template <size_t n> bool listed(const uint32_t (&list)[n], uint32_t tag)
{
    return std::find(list, list + n, tag) != list + n;
}

struct Edit {
    uint16_t tag = 0;
    std::string name;
    bool remove = false;
    std::string text;  // the value as given
    TagValue value;
};

class SetCommand {
  public:
    SetCommand(std::string path, unsigned page) : path_(std::move(path)), page_(page) {}
    ~SetCommand()
    {
        if (tif_)
            TIFFClose(tif_);
    }
    int run(std::vector<Edit> &edits);

  private:
    bool fault(const std::string &what)
    {
        fail("%s: page %u: %s", path_.c_str(), page_, what.c_str());
        return false;
    }
    bool resolve(Edit *e, const RawDirectory &dir);
    bool findLink(uint64_t *linkAt, RawDirectory *dir, std::string *why);
    bool write(const RawDirectory &dir, uint64_t linkAt, const std::vector<Edit> &edits);
    std::vector<uint8_t> newDirectory(const RawDirectory &dir, const std::vector<Edit> &edits,
                                      uint64_t at);
    bool writeCopy(uint64_t linkAt, uint64_t at, const std::vector<uint8_t> &tail);

    std::string path_;
    unsigned page_;
    TIFFHandle *tif_ = nullptr;
    RawTiff raw_;
};

/* The tag's number and, for a set, its value parsed by the type the
 * library's table gives it (the type it has in the file first). */
bool SetCommand::resolve(Edit *e, const RawDirectory &dir)
{
    char *end = nullptr;
    unsigned long number = strtoul(e->name.c_str(), &end, 10);
    const FieldInfo *fi = nullptr;
    if (!e->name.empty() && !*end && number <= 0xffff)
        fi = TIFFFindFieldInfo(tif_, uint32_t(number), NOTYPE);
    else if (!e->name.empty() && !*end)
        return fault("tag number " + e->name + " is not below 65536");
    else if (!(fi = TIFFFindFieldInfoByName(tif_, e->name.c_str(), NOTYPE)))
        return fault("unknown tag \"" + e->name + "\"");
    e->tag = uint16_t(fi ? fi->tag : number);
    const char *name = fi ? fi->name : e->name.c_str();
    if (listed(kLayoutTags, e->tag))
        return fault(std::string(name) + " describes the layout of the image data and cannot be " +
                     (e->remove ? "deleted" : "set") + "; rastkit copy rewrites it");
    auto stored = std::find_if(dir.entries.begin(), dir.entries.end(),
                               [&](const RawEntry &r) { return r.tag == e->tag; });
    if (e->remove)
        return stored != dir.entries.end() || fault(std::string("no ") + name + " to delete");
    if (!fi)
        return fault("tag " + e->name + " is not known, so its type is not either");
    if (listed(kTableTags, e->tag))
        return fault(std::string(name) + " cannot be set from the command line");
    uint16_t spp = 1;
    TIFFGetFieldDefaulted(tif_, TAG_SAMPLES_PER_PIXEL, &spp);
    // The type the file has first, then the table's types in its order.
    std::vector<const FieldInfo *> records;
    if (stored != dir.entries.end() && TIFFFindFieldInfo(tif_, e->tag, FieldType(stored->type)))
        records.push_back(TIFFFindFieldInfo(tif_, e->tag, FieldType(stored->type)));
    for (int t = DOUBLE; t >= BYTE; t--)
        if (const FieldInfo *r = TIFFFindFieldInfo(tif_, e->tag, FieldType(t)))
            records.push_back(r);
    std::string why, first;
    for (const FieldInfo *r : records) {
        if (parseTagValue(r, e->text, spp, &e->value, &why))
            return librarySet(tif_, e->value) ||
                fault("the library refuses " + std::string(name) + "=" + e->text);
        if (first.empty())
            first = why;
    }
    return fault(std::string(name) + ": " + first);
}

/* Where the link to the page's directory is stored (the header or the
 * previous directory), and that directory as stored. */
bool SetCommand::findLink(uint64_t *linkAt, RawDirectory *dir, std::string *why)
{
    *linkAt = raw_.headerLink();
    uint64_t offset = raw_.firstOffset();
    for (unsigned i = 0;; i++) {
        if (!raw_.readAnyDirectory(offset, dir, why))
            return false;
        if (i == page_)
            break;
        *linkAt = raw_.linkOf(offset, dir->entries.size());
        offset = dir->next;
    }
    if (offset != TIFFCurrentDirOffset64(tif_)) {
        *why = "the directory chain is not what the library reads";
        return false;
    }
    return true;
}

/* The page's new directory, to be placed at offset `at`, followed by the
 * values that do not fit their entries; in the file's layout, classic or
 * BigTIFF (whose counts, fields and links are 8 bytes). */
std::vector<uint8_t> SetCommand::newDirectory(const RawDirectory &dir,
                                              const std::vector<Edit> &edits, uint64_t at)
{
    std::vector<RawEntry> entries;
    for (const RawEntry &e : dir.entries)
        if (std::none_of(edits.begin(), edits.end(), [&](const Edit &x) { return x.tag == e.tag; }))
            entries.push_back(e);
    std::vector<std::vector<uint8_t>> blobs(entries.size());  // kept entries keep their field
    for (const Edit &x : edits) {
        if (x.remove)
            continue;
        RawEntry e;
        e.tag = x.tag;
        e.type = uint16_t(x.value.info->type);
        e.count = x.value.count();
        entries.push_back(e);
        blobs.push_back(encodeTagValue(x.value, raw_.bigEndian()));
    }
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].tag < entries[b].tag; });

    const RawLayout &l = raw_.layout();
    std::vector<uint8_t> out, values;
    const uint64_t valuesAt = raw_.linkOf(at, entries.size()) + l.offsetWidth;
    uint8_t b[20];
    raw_.putWord(b, entries.size(), l.countWidth);
    out.insert(out.end(), b, b + l.countWidth);
    for (size_t i : order) {
        RawEntry &e = entries[i];
        const std::vector<uint8_t> &blob = blobs[i];
        if (blob.size() > l.offsetWidth) {
            raw_.putWord(e.field, valuesAt + values.size(), l.offsetWidth);
            values.insert(values.end(), blob.begin(), blob.end());
            if (values.size() % 2)
                values.push_back(0);
        } else if (!blob.empty()) {  // a new value that fits the field
            memset(e.field, 0, sizeof e.field);
            memcpy(e.field, blob.data(), blob.size());
        }
        raw_.put16(b, e.tag);
        raw_.put16(b + 2, e.type);
        raw_.putWord(b + 4, e.count, l.offsetWidth);
        memcpy(b + 4 + l.offsetWidth, e.field, l.offsetWidth);
        out.insert(out.end(), b, b + l.entrySize);
    }
    raw_.putWord(b, dir.next, l.offsetWidth);
    out.insert(out.end(), b, b + l.offsetWidth);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

bool SetCommand::write(const RawDirectory &dir, uint64_t linkAt, const std::vector<Edit> &edits)
{
    if (dir.entries.size() + edits.size() > 0xffff)
        return fault("the directory would have too many entries");
    // The new directory goes at the next even offset of the copy.
    uint64_t at = (raw_.size() + 1) & ~uint64_t(1);
    std::vector<uint8_t> tail(size_t(at - raw_.size()), 0),
        directory = newDirectory(dir, edits, at);
    tail.insert(tail.end(), directory.begin(), directory.end());
    if (!raw_.bigTiff() && at + tail.size() > 0xffffffffu)
        return fault("the edited file would pass 4 GB");
    return writeCopy(linkAt, at, tail);
}

/* The file, its link to the page's directory pointed at `at`, then `tail`,
 * under a temporary name renamed over the file when complete.  The link
 * may straddle two chunks: each gets its share of the link's bytes. */
bool SetCommand::writeCopy(uint64_t linkAt, uint64_t at, const std::vector<uint8_t> &tail)
{
    OutputFile out(path_);
    if (!out.create())
        return false;
    const unsigned width = raw_.layout().offsetWidth;
    uint8_t link[8];
    raw_.putWord(link, at, width);
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t pos = 0; pos < raw_.size() && !out.failed(); pos += chunk.size()) {
        size_t n = size_t(std::min<uint64_t>(chunk.size(), raw_.size() - pos));
        if (!raw_.read(pos, chunk.data(), n))
            return fault("cannot read the file again");
        for (unsigned i = 0; i < width; i++)
            if (linkAt + i >= pos && linkAt + i < pos + n)
                chunk[size_t(linkAt + i - pos)] = link[i];
        out.write(chunk.data(), n);
    }
    out.write(tail.data(), tail.size());
    return out.commit();
}

int SetCommand::run(std::vector<Edit> &edits)
{
    std::string why;
    if (!(tif_ = openInput(path_)))
        return kExitFailed;
    if (page_ > 0xfffe || !TIFFSetDirectory(tif_, uint16_t(page_))) {
        fail("%s: no page %u", path_.c_str(), page_);
        return kExitFailed;
    }
    uint64_t linkAt = 0;
    RawDirectory dir;
    if (!raw_.open(path_, &why) || !findLink(&linkAt, &dir, &why))
        return fault(why), kExitFailed;
    for (Edit &e : edits)
        if (!resolve(&e, dir))
            return kExitFailed;
    for (size_t i = 0; i < edits.size(); i++)
        for (size_t j = 0; j < i; j++)
            if (edits[i].tag == edits[j].tag)
                return fault(edits[i].name + " is given twice"), kExitFailed;
    return write(dir, linkAt, edits) ? kExitOk : kExitFailed;
}

}  // namespace

int cmdSet(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("set")).c_str());
        return kExitOk;
    }
    std::string page, name;
    bool havePage = args.value("--page", &page);
    std::vector<Edit> edits;
    while (args.value("--delete", &name)) {
        edits.emplace_back();
        edits.back().name = name;
        edits.back().remove = true;
    }
    std::vector<std::string> items = args.positional();
    if (items.empty())
        throw UsageError{"FILE expected"};
    for (size_t i = 1; i < items.size(); i++) {
        size_t eq = items[i].find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError{"TAG=VALUE expected, not \"" + items[i] + "\""};
        edits.emplace_back();
        edits.back().name = items[i].substr(0, eq);
        edits.back().text = items[i].substr(eq + 1);
    }
    if (edits.empty())
        throw UsageError{"nothing to change: give TAG=VALUE or --delete TAG"};
    unsigned long index = havePage ? parseNumber(page, "page number") : 0;
    SetCommand command(items[0], unsigned(std::min(index, 0xffffUL)));
    return command.run(edits);
}
