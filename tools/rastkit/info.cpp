// rastkit info: the directory dump of one or every page.
#include "cli.h"
#include "help.h"
#include "json_info.h"
#include "pages.h"

#include <algorithm>
#include <cstdio>

int cmdInfo(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("info")).c_str());
        return kExitOk;
    }
    long flags = 0;
    if (args.flag("--strips"))
        flags |= DUMP_STRIP_TABLE;
    if (args.flag("--colormap"))
        flags |= DUMP_COLOR_MAP;
    if (args.flag("--curves"))
        flags |= DUMP_CURVES;
    bool json = args.flag("--json");
    bool all = args.flag("--all");
    std::string page;
    bool onePage = args.value("--page", &page);
    // Checked before any file is opened, so a wrong command line produces no partial output.
    if (all && onePage)
        throw UsageError{"--page and --all exclude each other"};
    std::vector<std::string> files = args.positional();
    if (files.size() != 1)
        throw UsageError{"one FILE expected"};
    unsigned long index = onePage ? parseNumber(page, "page number") : 0;

    // Taken before the open, so that errors reported from here on, and no earlier ones, decide the
    // exit status.
    const unsigned errorsBefore = errorCount();
    TIFFHandle *tif = openInput(files[0]);
    if (!tif)
        return kExitFailed;
    JsonInfo jsonOut(files[0], flags);
    if (json && !jsonOut.open()) {
        TIFFClose(tif);
        return kExitFailed;
    }
    // Reports ok for each page, whatever happened while printing it; a fault there reaches the
    // exit status through errorCount.
    auto show = [&](TIFFHandle *t, unsigned page) {
        json ? jsonOut.page(t, page) : TIFFPrintDirectory(t, stdout, flags);
        return Outcome::ok;
    };
    if (!json)
        printf("File kind: %s\n", TIFFIsBigTIFF(tif) ? "BigTIFF" : "classic TIFF");
    Outcome outcome = Outcome::ok;
    // The single page number is capped at 0xffff before it is narrowed to unsigned. Where long has
    // 64 bits, 4294967296 would otherwise wrap to 0 and show the first page instead of asking for
    // one that is too high.
    if (all)
        outcome = forEachPage(tif, [&](TIFFHandle *t, unsigned page) {
            if (!json)
                printf("=== page %u ===\n", page);
            return show(t, page);
        });
    else
        outcome = forPages(tif, {unsigned(std::min(index, 0xffffUL))}, show);
    TIFFClose(tif);
    fflush(stdout);
    // Both tests are needed: the outcome covers the walk over the pages, the counter the errors
    // that were only reported.
    return outcome == Outcome::ok && errorCount() == errorsBefore ? kExitOk : kExitFailed;
}
