// rastkit copy and rastkit split: pages into new files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "help.h"
#include "input_image.h"
#include "output.h"
#include "output_size.h"
#include "page_copy.h"
#include "pages.h"

namespace {

struct Job {
    std::string path;
    std::vector<unsigned> pages;        // empty: every page
    std::unique_ptr<ImageInput> image;  // a PNG or JPEG input, opened from the start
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
        unsigned long w = parseNumber(v.substr(0, x), "tile width");
        unsigned long h = parseNumber(v.substr(x + 1), "tile length");
        if (!w || !h || w % 16 || h % 16 || w > 0xffff0 || h > 0xffff0)
            throw UsageError{"tile sizes must be non-zero multiples of 16, not " + v};
        o->tileWidth = uint32_t(w);
        o->tileLength = uint32_t(h);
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

/* Whether the options make the copy decode and encode again. */
bool recompresses(const CopyOptions &o)
{
    return o.compression >= 0 || o.layoutGiven || o.fillOrder || o.planar;
}

/* The mode for an output: BigTIFF when asked for, or, with a note, when
 * the pages could pass what a classic file holds. */
std::string outputMode(std::string mode, bool bigtiff, uint64_t bound, const std::string &path)
{
    if (!bigtiff && needsBigTiff(bound)) {
        fprintf(stderr, "rastkit: %s could pass 4 GiB: writing BigTIFF\n", path.c_str());
        bigtiff = true;
    }
    return bigtiff ? mode + "8" : mode;
}

/* Checks every page against the options before anything is written; the
 * exit status when a page does not fit.  Read faults are left to the copy,
 * which reports them.  Adds up the bytes the pages could take in *bound. */
int precheck(const std::vector<Job> &jobs, const CopyOptions &o, uint64_t *bound)
{
    std::string refusal;
    bool usage = false;
    silenceMessages(true);
    for (const Job &job : jobs) {
        auto check = [&](TIFFHandle *t, unsigned page) {
            std::string reason;
            // A PNG or JPEG is always encoded anew.
            uint64_t pageBound = pageOutputBound(t, job.image || recompresses(o));
            *bound = pageBound > UINT64_MAX - *bound ? UINT64_MAX : *bound + pageBound;
            if (checkCopy(t, o, &reason, &usage))
                return Outcome::ok;
            refusal = job.path + ": page " + std::to_string(page) + ": " + reason;
            return Outcome::stop;
        };
        if (job.image) {
            check(job.image->page(), 0);
        } else if (TIFFHandle *in = TIFFOpenBig(job.path.c_str(), "r")) {
            forPages(in, job.pages, check);
            TIFFClose(in);
        }
        if (!refusal.empty())
            break;
    }
    silenceMessages(false);
    if (refusal.empty())
        return kExitOk;
    fail("%s", refusal.c_str());
    return usage ? kExitUsage : kExitFailed;
}

/* What a copy writes into: the output and how many pages it was given. */
struct Target {
    TIFFHandle *out;
    OutputFile &file;
    unsigned pages = 0;
};

/* Copies one page and says what became of it. */
Outcome copyOne(TIFFHandle *in, unsigned page, Target &target, const CopyOptions &o,
                const RowReader &readRows = nullptr)
{
    TIFFHandle *out = target.out;
    OutputFile &file = target.file;
    CopyStatus status = copyPage(in, out, o, readRows);
    target.pages++;
    if (status.outputFault) {
        file.report(("page " + std::to_string(page) + " of " + TIFFFileName(in)).c_str());
        return Outcome::stop;
    }
    if (status.inputFault)
        fail("%s: page %u could not be read in full", TIFFFileName(in), page);
    return status.inputFault ? Outcome::inputFault : Outcome::ok;
}

/* Copies the pages of one input. */
Outcome copyJob(Job &job, TIFFHandle *in, Target &target, const CopyOptions &o)
{
    if (!job.image)
        return forPages(in, job.pages,
                        [&](TIFFHandle *t, unsigned p) { return copyOne(t, p, target, o); });
    // A PNG or JPEG is read once, in order: one that fails leaves no output.
    return forImagePages(job.image, job.pages, [&](ImageInput &image, unsigned p) {
        Outcome outcome = copyOne(image.page(), p, target, o, [&image](uint8_t *rows, uint32_t n) {
            return image.readRows(rows, n);
        });
        return outcome == Outcome::inputFault ? Outcome::stop : outcome;
    });
}

/* The exit status once everything that could be done is done. */
int finish(Outcome outcome, unsigned errorsBefore)
{
    return outcome == Outcome::ok && errorCount() == errorsBefore ? kExitOk : kExitFailed;
}

int runCopy(std::vector<Job> &jobs, const std::string &outPath, const CopyOptions &o,
            const std::string &mode, bool bigtiff)
{
    const unsigned errorsBefore = errorCount();
    uint64_t bound = 0;
    int status = precheck(jobs, o, &bound);
    if (status != kExitOk)
        return status;
    std::vector<TIFFHandle *> inputs;
    for (const Job &job : jobs) {
        inputs.push_back(job.image ? nullptr : openInput(job.path));
        if (!job.image && !inputs.back()) {
            for (TIFFHandle *in : inputs)
                if (in)
                    TIFFClose(in);
            return kExitFailed;
        }
    }
    OutputFile file(outPath);
    TIFFHandle *out = file.openTiff(outputMode(mode, bigtiff, bound, outPath).c_str());
    Outcome all = out ? Outcome::ok : Outcome::stop;
    Target target{out, file};
    for (size_t i = 0; i < jobs.size(); i++) {
        if (all != Outcome::stop)
            all = worse(all, copyJob(jobs[i], inputs[i], target, o));
        if (inputs[i])
            TIFFClose(inputs[i]);
    }
    if (out)
        TIFFClose(out);
    // An output given no page at all (every page asked for is missing) is not kept.
    if (all == Outcome::stop || target.pages == 0 || !file.commit())
        return kExitFailed;
    return finish(all, errorsBefore);
}

}  // namespace

int cmdCopy(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("copy")).c_str());
        return kExitOk;
    }
    CopyOptions o;
    std::string mode = "w", pages;
    parseLayout(args, &o, &mode);
    o.threads = parseThreads(args);
    bool havePages = args.value("--pages", &pages);
    bool bigtiff = args.flag("--bigtiff");
    std::vector<std::string> files = args.positional();
    if (files.size() < 2)
        throw UsageError{"IN... and OUT expected"};
    std::vector<Job> jobs;
    for (size_t i = 0; i + 1 < files.size(); i++) {
        jobs.push_back(
            {files[i], havePages ? parsePages(pages) : std::vector<unsigned>{}, nullptr});
        if (isImageFile(files[i]) && !(jobs.back().image = openImageInput(files[i])))
            return kExitFailed;
    }
    return runCopy(jobs, files.back(), o, mode, bigtiff);
}

int cmdSplit(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("split")).c_str());
        return kExitOk;
    }
    CopyOptions keep;
    keep.threads = parseThreads(args);
    bool bigtiff = args.flag("--bigtiff");
    std::vector<std::string> files = args.positional();
    if (files.size() != 2)
        throw UsageError{"IN and PREFIX expected"};
    const unsigned errorsBefore = errorCount();
    TIFFHandle *in = openInput(files[0]);
    if (!in)
        return kExitFailed;
    Outcome all = forEachPage(in, [&](TIFFHandle *t, unsigned page) {
        std::string reason;
        bool usage = false;
        if (!checkCopy(t, keep, &reason, &usage)) {
            fail("%s: page %u: %s", files[0].c_str(), page, reason.c_str());
            return Outcome::inputFault;
        }
        char name[16];
        snprintf(name, sizeof name, "%03u.tif", page);
        OutputFile file(files[1] + name);
        TIFFHandle *out =
            file.openTiff(outputMode("w", bigtiff, pageOutputBound(t, false), file.path()).c_str());
        if (!out)
            return Outcome::stop;
        Target target{out, file};
        Outcome outcome = copyOne(t, page, target, keep);
        TIFFClose(out);
        return outcome == Outcome::stop || !file.commit() ? Outcome::stop : outcome;
    });
    TIFFClose(in);
    return finish(all, errorsBefore);
}
