/*
 * rastkit compare: whether two files hold the same pictures.  Both are
 * decoded and compared sample by sample, a row at a time, so that the
 * layout and the compression do not matter (an LZW copy of an uncompressed
 * file compares equal); with --tags the stored tags are compared too, apart
 * from where the data were placed.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "cli.h"
#include "help.h"
#include "raw_tiff.h"
#include "sample_rows.h"
#include "tag_names.h"

namespace {

// Decides whether two files differ by walking their pages in step. cmdCompare() opens both sides
// and picks the pages; Comparison::page() selects the same page in both handles, then compares the
// stored tags if asked and the decoded samples after that. Differences are printed as they are
// found and added up in differences_, while a page that cannot be read ends the run. Offsets and
// byte counts of strips and tiles are left out of the tag comparison, as they only say where the
// data lie.
bool placementTag(uint16_t tag)
{
    return tag == TAG_STRIP_OFFSETS || tag == TAG_STRIP_BYTE_COUNTS || tag == TAG_TILE_OFFSETS ||
        tag == TAG_TILE_BYTE_COUNTS;
}

// One file opened twice: tif gives the decoded pixels, raw the tags as stored. The destructor
// closes tif on every way out of cmdCompare(), early returns included. A copy would close the
// handle twice, so it is passed by reference.
struct Side {
    std::string path;
    TIFFHandle *tif = nullptr;
    RawTiff raw;
    ~Side()
    {
        if (tif)
            TIFFClose(tif);
    }
};

/* A stored tag's values as text, the first few of them. */
std::string shown(const RawTiff &raw, const RawEntry &e)
{
    // Ten SHORT values come out as the first eight, joined by commas and followed by ",...". A tag
    // that cannot be decoded shows the reason in brackets instead.
    const uint32_t limit = e.type == ASCII ? 256 : 8;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::string why, s;
    if (!raw.decode(e, limit, &numbers, &texts, &why))
        return "(" + why + ")";
    for (const std::string &t : texts)
        s += (s.empty() ? "\"" : " \"") + t + "\"";
    char buf[32];
    for (double n : numbers) {
        snprintf(buf, sizeof buf, "%s%g", s.empty() ? "" : ",", n);
        s += buf;
    }
    return e.count > limit ? s + (e.type == ASCII ? "..." : ",...") : s;
}

class Comparison {
  public:
    Comparison(Side &a, Side &b, double tolerance) : a_(a), b_(b), tolerance_(tolerance) {}
    /* false when a page could not be read; differences() counts the rest. */
    bool page(unsigned p, bool tags);
    unsigned long differences() const { return differences_; }

  private:
    bool pixels(unsigned p);
    void tags(unsigned p);
    bool colormapsDiffer(uint16_t bits);

    Side &a_, &b_;
    double tolerance_;
    unsigned long differences_ = 0;
};

bool Comparison::colormapsDiffer(uint16_t bits)
{
    uint16_t *ra, *ga, *ba, *rb, *gb, *bb;
    bool hasA = TIFFGetField(a_.tif, TAG_COLOR_MAP, &ra, &ga, &ba) != 0;
    bool hasB = TIFFGetField(b_.tif, TAG_COLOR_MAP, &rb, &gb, &bb) != 0;
    // A map in one file only is a difference in itself.
    if (hasA != hasB)
        return true;
    // Each channel has one entry per possible sample value: 8 bits give 256. The caller has
    // already found the shapes equal, so bits holds for both files.
    size_t n = hasA && bits <= 16 ? size_t(1) << bits : 0;
    return !std::equal(ra, ra + n, rb) || !std::equal(ga, ga + n, gb) ||
        !std::equal(ba, ba + n, bb);
}

bool Comparison::pixels(unsigned p)
{
    SampleRows ra(a_.tif), rb(b_.tif);
    const PageShape &s = ra.shape();
    if (!(s == rb.shape())) {
        printf("page %u: A is %s; B is %s\n", p, s.describe().c_str(),
               rb.shape().describe().c_str());
        // Counts as one difference, and returning true lets the pages after it be compared.
        // Without equal shapes the loops below could not use one set of bounds for both files.
        differences_++;
        return true;
    }
    if (s.photometric == PHOTOMETRIC_PALETTE && colormapsDiffer(s.bits)) {
        printf("page %u: the colour maps differ\n", p);
        differences_++;
    }
    unsigned long count = 0;
    for (uint32_t y = 0; y < s.length; y++) {
        // Both files advance to row y before any sample is looked at, so only one row position per
        // file is needed at a time.
        for (SampleRows *r : {&ra, &rb})
            if (!r->load(y)) {
                Side &side = r == &ra ? a_ : b_;
                fail("%s: page %u: %s", side.path.c_str(), p, r->error().c_str());
                return false;
            }
        for (uint32_t x = 0; x < s.width; x++)
            for (uint16_t i = 0; i < s.samples; i++) {
                // The plain equality test comes first because two equal infinities subtract to
                // NaN, which no tolerance accepts. Two NaNs count as the same although they never
                // compare equal.
                double va = ra.sample(x, i), vb = rb.sample(x, i);
                bool same = va == vb || std::fabs(va - vb) <= tolerance_ ||
                    (std::isnan(va) && std::isnan(vb));
                if (same)
                    continue;
                // Only the first difference of a page is printed in full; the others just add to
                // the total below.
                if (count++ == 0)
                    printf(
                        "page %u: first difference at x %u, y %u, sample %u: %.10g in A, %.10g in "
                        "B\n",
                        p, x, y, unsigned(i), va, vb);
            }
    }
    if (count)
        printf("page %u: %lu of %llu samples differ\n", p, count,
               (unsigned long long)s.width * s.length * s.samples);
    differences_ += count;
    return true;
}

void Comparison::tags(unsigned p)
{
    RawDirectory da, db;
    std::string why;
    // Reads the directory the library handle is on, so page() must have selected it before.
    a_.raw.readAnyDirectory(TIFFCurrentDirOffset64(a_.tif), &da, &why);
    b_.raw.readAnyDirectory(TIFFCurrentDirOffset64(b_.tif), &db, &why);
    // The union of both files' tags, so that a tag missing on either side is seen. The set also
    // drops duplicates and puts the report in ascending tag order.
    std::set<uint16_t> all;
    for (const RawDirectory *d : {&da, &db})
        for (const RawEntry &e : d->entries)
            if (!placementTag(e.tag))
                all.insert(e.tag);
    auto find = [](const RawDirectory &d, uint16_t tag) {
        auto it = std::find_if(d.entries.begin(), d.entries.end(),
                               [&](const RawEntry &e) { return e.tag == tag; });
        return it == d.entries.end() ? nullptr : &*it;
    };
    for (uint16_t tag : all) {
        const RawEntry *ea = find(da, tag), *eb = find(db, tag);
        std::string va = ea ? shown(a_.raw, *ea) : "", vb = eb ? shown(b_.raw, *eb) : "";
        // Counts are compared apart from the text, because the text stops at a limit: arrays of 9
        // and 10 values with the same first eight look alike.
        bool sameCount = ea && eb && ea->count == eb->count;
        if (sameCount && va == vb)
            continue;
        const char *name = tagName(tag, false);
        printf("page %u: tag %s (%u): %s in A, %s in B\n", p, name ? name : "?", unsigned(tag),
               ea ? va.c_str() : "absent", eb ? vb.c_str() : "absent");
        differences_++;
    }
}

bool Comparison::page(unsigned p, bool withTags)
{
    // The range test must precede the cast: page 65536 would otherwise become page 0.
    for (Side *s : {&a_, &b_})
        if (p > 0xfffe || !TIFFSetDirectory(s->tif, uint16_t(p))) {
            fail("%s: no page %u", s->path.c_str(), p);
            return false;
        }
    if (withTags)
        tags(p);
    return pixels(p);
}

}  // namespace

int cmdCompare(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("compare")).c_str());
        return kExitOk;
    }
    std::string list, tolerance;
    bool havePages = args.value("--pages", &list);
    double t = 0;
    if (args.value("--tolerance", &tolerance)) {
        char *end = nullptr;
        t = strtod(tolerance.c_str(), &end);
        // Written as !(t >= 0) so that NaN is refused along with negative numbers; *end catches
        // trailing characters, as in "1x".
        if (tolerance.empty() || *end || !(t >= 0) || !std::isfinite(t))
            throw UsageError{"bad tolerance \"" + tolerance + "\""};
    }
    bool withTags = args.flag("--tags");
    std::vector<std::string> files = args.positional();
    if (files.size() != 2)
        throw UsageError{"A and B expected"};
    std::vector<unsigned> pages = havePages ? parsePages(list) : std::vector<unsigned>{};
    Side a, b;
    a.path = files[0];
    b.path = files[1];
    for (Side *s : {&a, &b}) {
        std::string why;
        if (!(s->tif = openInput(s->path)))
            return kExitFailed;
        if (!s->raw.open(s->path, &why)) {
            fail("%s: %s", s->path.c_str(), why.c_str());
            return kExitFailed;
        }
    }
    Comparison c(a, b, t);
    bool countsDiffer = false;
    if (!havePages) {
        // With unequal page counts the common pages are still compared, but the result is "differ"
        // even if they all match. An explicit page list skips this test.
        unsigned na = TIFFNumberOfDirectories(a.tif), nb = TIFFNumberOfDirectories(b.tif);
        if (na != nb) {
            printf("A has %u pages, B has %u\n", na, nb);
            countsDiffer = true;
        }
        for (unsigned p = 0; p < std::min(na, nb); p++)
            pages.push_back(p);
    }
    for (unsigned p : pages)
        if (!c.page(p, withTags))
            return kExitFailed;
    if (c.differences() || countsDiffer) {
        puts("the files differ");
        return kExitFailed;
    }
    printf("the files are equal (%zu page%s)\n", pages.size(), pages.size() == 1 ? "" : "s");
    return kExitOk;
}
