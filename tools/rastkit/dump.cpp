/*
 * rastkit dump: a file's structure as stored, classic or BigTIFF - header,
 * every directory in chain order with its SubIFDs and EXIF directory, each
 * entry with its type, count and values - read by the tool itself so that
 * it shows files the library refuses.  Damage is named where it is met; what could be read is
 * printed first and the exit status is 1.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "cli.h"
#include "help.h"
#include "raw_tiff.h"
#include "tag_names.h"

namespace {

// Prints a TIFF file's directories and entries straight from RawTiff, without the library's own
// reader. cmdDump() prints the header and hands the first offset to Dumper::chain(), which calls
// directory() for each link until one is 0 or a directory fails. directory() lists all entries
// before children() descends into SubIFD and EXIF offsets, which calls directory() again one level
// deeper. All levels share seen_, which stops loops, and damaged_, which sets the exit status.
constexpr uint32_t kShownValues = 8;  // longer arrays show their first values
constexpr uint32_t kShownText = 64;   // bytes of a text shown
constexpr uint32_t kFollowedSubIfds = 256;
constexpr int kMaxNesting = 4;  // SubIFDs of SubIFDs of ...

// A type RawTiff has no name for is shown by its number, such as "type 99".
std::string typeName(uint16_t type)
{
    const char *name = RawTiff::typeName(type);
    return name ? name : "type " + std::to_string(type);
}

/* Text bytes with quotes, control bytes and non-ASCII escaped. */
std::string quoted(const uint8_t *p, size_t n)
{
    std::string s = "\"";
    for (size_t i = 0; i < n; i++) {
        char buf[8];
        if (p[i] == '"' || p[i] == '\\')
            s += '\\', s += char(p[i]);
        else if (p[i] >= 0x20 && p[i] < 0x7f)
            s += char(p[i]);
        else
            snprintf(buf, sizeof buf, "\\x%02x", p[i]), s += buf;
    }
    return s + "\"";
}

/* One value of a numeric type, from its bytes in file order. */
std::string number(const RawTiff &f, uint16_t type, const uint8_t *p)
{
    char buf[64];
    switch (type) {
    case SBYTE:
        // The byte is unsigned, so it has to pass through int8_t to get its sign: 0xff prints as
        // -1. The other signed types are cast in the same way.
        snprintf(buf, sizeof buf, "%d", int(int8_t(p[0])));
        break;
    case UNDEFINED:
        snprintf(buf, sizeof buf, "0x%02x", p[0]);
        break;
    case SHORT:
        snprintf(buf, sizeof buf, "%u", unsigned(f.u16(p)));
        break;
    case SSHORT:
        snprintf(buf, sizeof buf, "%d", int(int16_t(f.u16(p))));
        break;
    case SLONG:
        snprintf(buf, sizeof buf, "%" PRId32, int32_t(f.u32(p)));
        break;
    case LONG8:
    case IFD8:
        snprintf(buf, sizeof buf, "%" PRIu64, f.u64(p));
        break;
    case SLONG8:
        snprintf(buf, sizeof buf, "%" PRId64, int64_t(f.u64(p)));
        break;
    case RATIONAL:
        // Numerator and denominator are printed undivided, which shows the stored pair exactly and
        // cannot fail on a zero denominator.
        snprintf(buf, sizeof buf, "%" PRIu32 "/%" PRIu32, f.u32(p), f.u32(p + 4));
        break;
    case SRATIONAL:
        snprintf(buf, sizeof buf, "%" PRId32 "/%" PRId32, int32_t(f.u32(p)), int32_t(f.u32(p + 4)));
        break;
    case FLOAT:
        snprintf(buf, sizeof buf, "%g", double(f.floatAt(p)));
        break;
    case DOUBLE:
        snprintf(buf, sizeof buf, "%g", f.doubleAt(p));
        break;
    case BYTE:
        snprintf(buf, sizeof buf, "%u", unsigned(p[0]));
        break;
    default:
        snprintf(buf, sizeof buf, "%" PRIu32, f.u32(p));
        break;  // LONG, IFD
    }
    return buf;
}

/* The values column of an entry; false when they lie past the end. */
bool describeValues(const RawTiff &f, const RawEntry &e, std::string *out, std::string *fault)
{
    unsigned width = RawTiff::typeWidth(e.type);
    // Without a known width the values cannot be located, so the raw bytes of the entry's value
    // field are shown. This is not treated as damage.
    if (width == 0) {
        *out = "field 0x";
        char buf[4];
        for (unsigned i = 0; i < f.layout().offsetWidth; i++)
            snprintf(buf, sizeof buf, "%02x", e.field[i]), *out += buf;
        return true;
    }
    if (e.count == 0) {
        *out = "(no values)";
        return true;
    }
    // Values outside the entry itself are preceded by their file offset.
    if (!f.inField(e))
        *out = "at " + std::to_string(f.valueOffset(e)) + ": ";
    std::vector<uint8_t> bytes;
    bool text = e.type == ASCII;
    if (!f.values(e, text ? kShownText : kShownValues, &bytes, fault))
        return false;
    if (text) {
        size_t n = bytes.size();
        // Strips at most one NUL, and only if the whole text was read: after one step n no longer
        // equals the count. Count 4 with "abc" and a NUL shows "abc"; a second NUL would show as
        // \x00.
        while (n > 0 && bytes[n - 1] == 0 && n == e.count)  // the terminator
            n--;
        *out += quoted(bytes.data(), n);
    } else {
        for (size_t i = 0; i < bytes.size(); i += width)
            *out += (i ? " " : "") + number(f, e.type, bytes.data() + i);
    }
    // The total is given when the list was cut: 20 SHORT values show eight and then "... (20
    // values)".
    if (e.count > (text ? kShownText : kShownValues))
        *out += " ... (" + std::to_string(e.count) + (text ? " bytes)" : " values)");
    return true;
}

class Dumper {
  public:
    Dumper(const RawTiff &f, const std::string &path) : f_(f), path_(path) {}

    void chain(uint64_t offset)
    {
        // directory() stores the next link in offset only when it succeeds, so a failure has to
        // end the walk. n serves just for the label.
        for (unsigned n = 0; offset != 0; n++)
            if (!directory(offset, "directory " + std::to_string(n), false, 0, &offset))
                return;
        puts("end of the chain");
    }
    bool damaged() const { return damaged_; }

  private:
    void damage(const std::string &where, const std::string &what)
    {
        fail("%s: %s: %s", path_.c_str(), where.c_str(), what.c_str());
        damaged_ = true;
    }

    /* Prints one directory and what hangs off it; its link in *next. */
    bool directory(uint64_t offset, const std::string &label, bool exif, int depth, uint64_t *next)
    {
        std::string where = label + " at offset " + std::to_string(offset);
        // Each offset is read once in the whole dump, so a SubIFD that points back into the main
        // chain is caught as well as a chain that loops.
        if (!seen_.insert(offset).second) {
            damage(where, "already read: the directories loop");
            return false;
        }
        RawDirectory dir;
        std::string fault;
        // A directory that breaks off may still have yielded entries. They are printed before the
        // damage is reported, but their children are not followed.
        bool whole = f_.readAnyDirectory(offset, &dir, &fault);
        printf("%s, %zu entries:\n", where.c_str(), dir.entries.size());
        for (const RawEntry &e : dir.entries)
            entry(e, where, exif);
        if (!whole) {
            damage(where, fault);
            return false;
        }
        printf("  next directory: %" PRIu64 "\n", dir.next);
        // A second pass, so that the entries of one directory stay together in the output and its
        // subdirectories follow.
        for (const RawEntry &e : dir.entries)
            children(e, label, depth);
        *next = dir.next;
        return true;
    }

    void entry(const RawEntry &e, const std::string &where, bool exif)
    {
        const char *name = tagName(e.tag, exif);
        std::string values, fault;
        bool ok = describeValues(f_, e, &values, &fault);
        printf("  %5u %-28s %-9s %10" PRIu64 "  %s\n", unsigned(e.tag), name ? name : "(unknown)",
               typeName(e.type).c_str(), e.count, ok ? values.c_str() : "(past the end)");
        // The entry's line is printed even so, with tag, type and count; the fault names the tag.
        if (!ok)
            damage(where, std::string(name ? name : "tag " + std::to_string(e.tag)) + ": " + fault);
    }

    /* Follows the SubIFD and EXIF offsets of an entry. */
    void children(const RawEntry &e, const std::string &label, int depth)
    {
        bool exif = e.tag == TAG_EXIF_IFD_OFFSET;
        if ((e.tag != TAG_SUB_IFD && !exif) || !RawTiff::linkType(e.type) || e.count == 0)
            return;
        // The main chain has depth 0, so up to four levels are followed below it. This bounds the
        // recursion in a file that nests without end.
        if (depth >= kMaxNesting) {
            damage(label, "directories nested too deep; not followed");
            return;
        }
        std::vector<uint64_t> links;
        std::string fault;
        if (!f_.links(e, exif ? 1 : kFollowedSubIfds, &links, &fault))
            return;  // reported with the entry
        for (size_t i = 0; i < links.size(); i++) {
            std::string sub = label + (exif ? ", EXIF" : ", SubIFD " + std::to_string(i));
            uint64_t ignored;
            // The result is ignored: a bad subdirectory marks the dump as damaged but does not
            // stop its siblings or the chain. Its own next link is printed, not followed.
            directory(links[i], sub, exif, depth + 1, &ignored);
        }
        // An entry with 300 SubIFDs has its first 256 followed; the note is not counted as damage.
        if (!exif && e.count > kFollowedSubIfds)
            printf("(only the first %" PRIu32 " SubIFDs followed)\n", kFollowedSubIfds);
    }

    // Both are references, so the file and the path must outlive the Dumper, as they do in
    // cmdDump().
    const RawTiff &f_;
    const std::string &path_;
    std::set<uint64_t> seen_;
    bool damaged_ = false;
};

}  // namespace

int cmdDump(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("dump")).c_str());
        return kExitOk;
    }
    std::vector<std::string> files = args.positional();
    if (files.size() != 1)
        throw UsageError{"one FILE expected"};
    RawTiff f;
    std::string reason;
    if (!f.open(files[0], &reason)) {
        fail("%s: %s", files[0].c_str(), reason.c_str());
        return kExitFailed;
    }
    printf("header: %s (%s-endian), version %u%s, first directory at offset %" PRIu64 "\n",
           f.bigEndian() ? "MM" : "II", f.bigEndian() ? "big" : "little", unsigned(f.version()),
           f.bigTiff() ? " (BigTIFF, offset size 8)" : "", f.firstOffset());
    // Checked after the header is printed, so the version found is shown even for a file that goes
    // no further.
    if (f.version() != 42 && !f.bigTiff()) {
        fail("%s: version %u is neither classic TIFF (42) nor BigTIFF (43)", files[0].c_str(),
             unsigned(f.version()));
        return kExitFailed;
    }
    Dumper d(f, files[0]);
    d.chain(f.firstOffset());
    fflush(stdout);
    return d.damaged() ? kExitFailed : kExitOk;
}
