/* geotiff.h - the GeoTIFF tags the tool knows (process-wide; call once,
 * before any file is opened). */
#ifndef RASTKIT_TOOL_GEOTIFF_H
#define RASTKIT_TOOL_GEOTIFF_H

#include <rastkit.h>

void registerGeoTiffTags();

#endif
