// Walking the pages of an input, telling an ended chain from a broken one.
#include "pages.h"

#include "cli.h"

// Relies on Outcome listing its values from mildest to gravest.
Outcome worse(Outcome a, Outcome b) { return int(a) > int(b) ? a : b; }

Outcome forEachPage(TIFFHandle *in, const PageVisitor &visit)
{
    Outcome all = Outcome::ok;
    for (unsigned page = TIFFCurrentDirectory(in);; page++) {
        // The visit has to leave the handle on this page, because TIFFReadDirectory below goes on
        // from the current directory.
        all = worse(all, visit(in, page));
        if (all == Outcome::stop || TIFFLastDirectory(in))
            return all;
        if (!TIFFReadDirectory(in)) {
            fail("%s: page %u cannot be read; it and any pages after it are missing",
                 TIFFFileName(in), page + 1);
            return worse(all, Outcome::inputFault);
        }
    }
}

Outcome forPages(TIFFHandle *in, const std::vector<unsigned> &pages, const PageVisitor &visit)
{
    if (pages.empty())
        return forEachPage(in, visit);
    Outcome all = Outcome::ok;
    for (unsigned page : pages) {
        bool current = page == TIFFCurrentDirectory(in);  // read once only: its warnings once
        // The range check comes before the cast, which would otherwise turn page 65536 into page
        // 0. A missing page is reported and the remaining ones are still visited.
        if (!current && (page > 0xfffe || !TIFFSetDirectory(in, uint16_t(page)))) {
            fail("%s: no page %u", TIFFFileName(in), page);
            all = worse(all, Outcome::inputFault);
            continue;
        }
        all = worse(all, visit(in, page));
        if (all == Outcome::stop)
            break;
    }
    return all;
}
