/*
 * render_plan.h - how a page becomes PNG rows: the PNG's colour type and
 * depth, whether the rows come from the decoded samples (palette and grey,
 * exact) or from the RGBA renderer (everything else, made straight again),
 * and the bands the page is taken in.
 */
#ifndef RASTKIT_TOOL_RENDER_PLAN_H
#define RASTKIT_TOOL_RENDER_PLAN_H

#include <rastkit.h>

#include "band.h"
#include "png_out.h"

/* How the page becomes PNG rows. */
struct Plan {
    PngFormat png;
    bool direct = false;      // palette and grey: from the decoded samples, not the renderer
    bool invert = false;      // min-is-white grey
    bool associated = false;  // grey with premultiplied alpha
    bool reverse = false;     // bands are taken bottom up
    int alphaKind = 0;
    Grid grid;  // bands of the page; for the renderer, rows per band
    uint32_t bands() const { return grid.bands(); }
};

/* Plans the page (wanted orientation and zlib level as asked); false with
 * a message naming the file when it cannot be rendered. */
bool planPage(TIFFHandle *tif, const char *name, unsigned page, int orientation, int level,
              Plan *plan);

/* One PNG row from one row of decoded samples (direct plans). */
void convertSamples(const Plan &plan, const uint8_t *src, uint8_t *dst);
/* One PNG row from one raster row of the renderer. */
void packRow(const Plan &plan, const uint32_t *raster, uint8_t *row);

#endif
