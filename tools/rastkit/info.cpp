// rastkit info: the directory dump of one or every page.
#include "cli.h"
#include "json_info.h"

#include <cstdio>

int cmdInfo(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts("usage: rastkit info FILE [--page N | --all] [--strips] [--colormap] [--curves]"
             " [--json]\n\n"
             "Prints the directory of page N (counting from 0; default 0) or of every page.\n"
             "  --strips    list every strip or tile with its offset and byte count\n"
             "  --colormap  list the colour map entries\n"
             "  --curves    list the transfer function curves\n"
             "  --json      print JSON instead (below)\n");
        puts(kInfoJsonHelp);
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
    if (all && onePage)
        throw UsageError{"--page and --all exclude each other"};
    std::vector<std::string> files = args.positional();
    if (files.size() != 1)
        throw UsageError{"one FILE expected"};
    unsigned long index = onePage ? parseNumber(page, "page number") : 0;

    TIFFHandle *tif = TIFFOpen(files[0].c_str(), "r");
    if (!tif)
        return kExitFailed;
    JsonInfo jsonOut(files[0], flags);
    if (json && !jsonOut.open()) {
        TIFFClose(tif);
        return kExitFailed;
    }
    auto show = [&](unsigned n) {
        json ? jsonOut.page(tif, n) : TIFFPrintDirectory(tif, stdout, flags);
    };
    int status = kExitOk;
    if (all) {
        unsigned n = 0;
        do {
            if (!json)
                printf("=== page %u ===\n", n);
            show(n++);
        } while (TIFFReadDirectory(tif));
    } else if (index > 0xfffe || !TIFFSetDirectory(tif, uint16_t(index))) {
        fail("%s: no page %lu", files[0].c_str(), index);
        status = kExitFailed;
    } else {
        show(unsigned(index));
    }
    TIFFClose(tif);
    return status;
}
