// rastkit copy and rastkit split: pages into new files.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "page_copy.h"

namespace {

const char kCopyHelp[] =
    "usage: rastkit copy IN... OUT [options]\n\n"
    "Copies pages into OUT, recompressing and reorganising them; several inputs\n"
    "are merged into one multi-page file. Every tag the output can carry is kept.\n"
    "  --compression C   none | packbits | lzw[:predictor|:float] | g3[:2d][:fill] | g4 |\n"
    "                    rle | rlew | orlolog | orlolog24 | deflate[:LEVEL][:predictor] |\n"
    "                    zstd[:LEVEL][:predictor] | jpeg[:QUALITY]\n"
    "                    (default: keep each page's)\n"
    "  --tile WxH        write tiles (multiples of 16)\n"
    "  --rows-per-strip N  write strips of N rows\n"
    "  --pages LIST      pages of each input to copy, counting from 0: 0,2-4\n"
    "  --byte-order big|little\n"
    "  --fill-order msb|lsb\n"
    "  --planar contig|separate";

/* "0,2-4" -> {0, 2, 3, 4}. */
std::vector<unsigned> parsePages(const std::string &text)
{
    std::vector<unsigned> pages;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t dash = item.find('-');
        unsigned long a = parseNumber(item.substr(0, dash), "page list");
        unsigned long b =
            dash == std::string::npos ? a : parseNumber(item.substr(dash + 1), "page list");
        if (b < a || b > 0xfffe)
            throw UsageError{"bad page list \"" + text + "\""};
        for (unsigned long p = a; p <= b; p++)
            pages.push_back(unsigned(p));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return pages;
}

struct Job {
    std::string path;
    std::vector<unsigned> pages;  // empty: every page
};

void parseLayout(Args &args, CopyOptions *o, std::string *mode)
{
    std::string v;
    if (args.value("--compression", &v)) {
        std::string error;
        if (!parseCompression(v, o, &error))
            throw UsageError{error};
    }
    if (args.value("--tile", &v)) {
        size_t x = v.find('x');
        if (x == std::string::npos)
            throw UsageError{"--tile needs WxH"};
        o->tileWidth = uint32_t(parseNumber(v.substr(0, x), "tile width"));
        o->tileLength = uint32_t(parseNumber(v.substr(x + 1), "tile length"));
        o->layoutGiven = true;
    }
    if (args.value("--rows-per-strip", &v)) {
        if (o->tileWidth)
            throw UsageError{"--tile and --rows-per-strip exclude each other"};
        o->rowsPerStrip = uint32_t(parseNumber(v, "rows per strip"));
        if (!o->rowsPerStrip)
            throw UsageError{"rows per strip must be at least 1"};
        o->layoutGiven = true;
    }
    if (args.value("--byte-order", &v)) {
        if (v == "big")
            *mode = "wb";
        else if (v != "little")
            throw UsageError{"bad byte order \"" + v + "\""};
    }
    if (args.value("--fill-order", &v)) {
        if (v == "msb")
            o->fillOrder = FILL_ORDER_MSB2LSB;
        else if (v == "lsb")
            o->fillOrder = FILL_ORDER_LSB2MSB;
        else
            throw UsageError{"bad fill order \"" + v + "\""};
    }
    if (args.value("--planar", &v)) {
        if (v == "contig")
            o->planar = PLANAR_CONFIGURATION_CONTIG;
        else if (v == "separate")
            o->planar = PLANAR_CONFIGURATION_SEPARATE;
        else
            throw UsageError{"bad planar configuration \"" + v + "\""};
    }
}

/* Visits every selected page of every input; stops at the first failure. */
template <class Visit> bool forEachPage(const std::vector<Job> &jobs, Visit visit)
{
    for (const Job &job : jobs) {
        TIFFHandle *in = TIFFOpen(job.path.c_str(), "r");
        if (!in)
            return false;
        bool ok = true;
        if (job.pages.empty()) {
            do
                ok = visit(in);
            while (ok && TIFFReadDirectory(in));
        } else {
            for (unsigned p : job.pages) {
                if (!TIFFSetDirectory(in, uint16_t(p))) {
                    fail("%s: no page %u", job.path.c_str(), p);
                    ok = false;
                }
                if (!ok || !(ok = visit(in)))
                    break;
            }
        }
        TIFFClose(in);
        if (!ok)
            return false;
    }
    return true;
}

int runCopy(const std::vector<Job> &jobs, const std::string &outPath, const CopyOptions &o,
            const std::string &mode)
{
    // Refuse what does not fit before anything is written.
    bool fits = forEachPage(jobs, [&](TIFFHandle *in) {
        std::string reason;
        if (checkCopy(in, o, &reason))
            return true;
        fail("%s: page %u: %s", TIFFFileName(in), unsigned(TIFFCurrentDirectory(in)),
             reason.c_str());
        return false;
    });
    if (!fits)
        return kExitFailed;
    SafeOutput safe(outPath);
    TIFFHandle *out = TIFFOpen(safe.tempPath().c_str(), mode.c_str());
    if (!out)
        return kExitFailed;
    bool ok = forEachPage(jobs, [&](TIFFHandle *in) { return copyPage(in, out, o); });
    TIFFClose(out);
    return ok && safe.commit() ? kExitOk : kExitFailed;
}

}  // namespace

int cmdCopy(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(kCopyHelp);
        return kExitOk;
    }
    CopyOptions o;
    std::string mode = "w", pages;
    parseLayout(args, &o, &mode);
    bool havePages = args.value("--pages", &pages);
    std::vector<std::string> files = args.positional();
    if (files.size() < 2)
        throw UsageError{"IN... and OUT expected"};
    std::vector<Job> jobs;
    for (size_t i = 0; i + 1 < files.size(); i++)
        jobs.push_back({files[i], havePages ? parsePages(pages) : std::vector<unsigned>{}});
    return runCopy(jobs, files.back(), o, mode);
}

int cmdSplit(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts("usage: rastkit split IN PREFIX\n\n"
             "Writes each page of IN to its own file PREFIX000.tif, PREFIX001.tif, ...");
        return kExitOk;
    }
    std::vector<std::string> files = args.positional();
    if (files.size() != 2)
        throw UsageError{"IN and PREFIX expected"};
    TIFFHandle *in = TIFFOpen(files[0].c_str(), "r");
    if (!in)
        return kExitFailed;
    uint16_t count = TIFFNumberOfDirectories(in);
    TIFFClose(in);
    for (unsigned p = 0; p < count; p++) {
        char name[16];
        snprintf(name, sizeof name, "%03u.tif", p);
        int status = runCopy({{files[0], {p}}}, files[1] + name, CopyOptions{}, "w");
        if (status != kExitOk)
            return status;
    }
    return kExitOk;
}
