// The GeoTIFF tags, which users meet in every map and satellite image:
// registered through the tag extender so that they are named, printed
// and copied like the library's own tags, without "unknown field" warnings.
#include "geotiff.h"

namespace {

char kPixelScale[] = "ModelPixelScaleTag";
char kTiepoint[] = "ModelTiepointTag";
char kTransformation[] = "ModelTransformationTag";
char kKeyDirectory[] = "GeoKeyDirectoryTag";
char kDoubleParams[] = "GeoDoubleParamsTag";
char kAsciiParams[] = "GeoAsciiParamsTag";

const FieldInfo kGeoTiffTags[] = {
    {33550, COUNT_VAR32, COUNT_VAR32, DOUBLE, FIELDBIT_CUSTOM, 1, 1, kPixelScale},
    {33922, COUNT_VAR32, COUNT_VAR32, DOUBLE, FIELDBIT_CUSTOM, 1, 1, kTiepoint},
    {34264, COUNT_VAR32, COUNT_VAR32, DOUBLE, FIELDBIT_CUSTOM, 1, 1, kTransformation},
    {34735, COUNT_VAR32, COUNT_VAR32, SHORT, FIELDBIT_CUSTOM, 1, 1, kKeyDirectory},
    {34736, COUNT_VAR32, COUNT_VAR32, DOUBLE, FIELDBIT_CUSTOM, 1, 1, kDoubleParams},
    {34737, COUNT_VAR16, COUNT_VAR16, ASCII, FIELDBIT_CUSTOM, 1, 0, kAsciiParams},
};

TagExtender gNext = nullptr;

void extend(TIFFHandle *handle)
{
    TIFFMergeFieldInfo(handle, kGeoTiffTags, int(sizeof kGeoTiffTags / sizeof kGeoTiffTags[0]));
    if (gNext)
        gNext(handle);
}

}  // namespace

void registerGeoTiffTags() { gNext = TIFFSetTagExtender(extend); }
