/*
 * pages.h - walking the pages of an input.  The walk tells a chain that
 * ends from one that breaks: a directory that cannot be read is reported
 * (with its page number and the file) and makes the walk fail, after the
 * pages before it have been visited.
 */
#ifndef RASTKIT_TOOL_PAGES_H
#define RASTKIT_TOOL_PAGES_H

#include <rastkit.h>

#include <functional>
#include <string>
#include <vector>

/* What became of one page. */
enum class Outcome {
    ok,
    inputFault,  // the page could not be read in full; go on with the next
    stop,        // the output failed: stop everything
};

/* Returns ok when every page was visited with success, stop when a visit
 * asked for it, inputFault otherwise. */
using PageVisitor = std::function<Outcome(TIFFHandle *in, unsigned page)>;

/* Every page of the open input, from its current directory onwards. */
Outcome forEachPage(TIFFHandle *in, const PageVisitor &visit);
/* The listed pages of the open input (empty: every page). */
Outcome forPages(TIFFHandle *in, const std::vector<unsigned> &pages, const PageVisitor &visit);

/* The worse of two outcomes. */
Outcome worse(Outcome a, Outcome b);

#endif
