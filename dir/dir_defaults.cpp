/*
 * dir_defaults.cpp - the life of a directory's values: setting up the
 * defaults (core tag table, root tag hooks, tag extender, Compression 1),
 * starting a new directory for writing, and releasing everything the
 * directory owns.
 *
 * The defaults may be set up over a populated directory: its arrays,
 * custom values and codec state are released first, so nothing leaks.
 */
#include "dir/dir_values.h"
#include "dir/tag_registry.h"

namespace {

void setDefaultValues(DirValues &d)
{
    memset(&d, 0, sizeof d);
    d.imageDepth = 1;
    d.tileDepth = 1;
    d.bitsPerSample = 1;
    d.sampleFormat = SAMPLE_FORMAT_UINT;
    d.compression = COMPRESSION_NONE;
    d.threshholding = THRESHHOLDING_BILEVEL;
    d.fillOrder = FILL_ORDER_MSB2LSB;
    d.orientation = ORIENTATION_TOP_LEFT;
    d.samplesPerPixel = 1;
    d.rowsPerStrip = 0xffffffffu;
    d.resolutionUnit = RESOLUTION_UNIT_INCH;
    d.ycbcrSubsampling[0] = 2;
    d.ycbcrSubsampling[1] = 2;
    d.ycbcrPositioning = YCBCR_POSITIONING_CENTERED;
}

template <typename T> void freeArray(T *&array)
{
    _TIFFfree(array);
    array = nullptr;
}

}  // namespace

extern "C" {

void TIFFFreeDirectory(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    memset(d.fieldsSet, 0, sizeof d.fieldsSet);
    for (int i = 0; i < 3; i++) {
        freeArray(d.colormap[i]);
        freeArray(d.transferFunction[i]);
    }
    freeArray(d.sampleInfo);
    freeArray(d.subIfdOffsets);
    freeArray(d.inkNames);
    freeArray(d.refBlackWhite);
    freeArray(d.stripOffsets);
    freeArray(d.stripByteCounts);
    NarrowCopy *copies[] = {&d.stripOffsets32, &d.stripByteCounts32, &d.subIfdOffsets32};
    for (NarrowCopy *copy : copies) {
        freeArray(copy->values);
        copy->count = 0;
    }
    rk::freeCustomValues(handle);
    // The counts describe the arrays just freed.
    d.colormapCount = 0;
    d.transferFunctionCount = 0;
    d.transferFunctionTables = 0;
    d.extraSamples = 0;
    d.subIfdCount = 0;
    d.inkNamesLength = 0;
}

int TIFFDefaultDirectory(TIFFHandle *handle)
{
    // A directory still holding its Compression has a live codec: release
    // the codec state along with the values.
    if (dirBitSet(handle, FIELDBIT_COMPRESSION) && handle->cleanupCodec)
        handle->cleanupCodec(handle);
    TIFFFreeDirectory(handle);

    size_t count = 0;
    const FieldInfo *core = _TIFFGetFieldInfo(&count);
    _TIFFSetupFieldInfo(handle, core, count);
    setDefaultValues(handle->dir);
    handle->postDecode = _TIFFNoPostDecode;
    handle->lastFoundField = nullptr;
    handle->tagMethods.vsetfield = _TIFFVSetField;
    handle->tagMethods.vgetfield = _TIFFVGetField;
    handle->tagMethods.printdir = nullptr;
    // The codec chosen for this directory has not been set up yet.
    handle->flags &= ~(HF_DIR_DIRTY | HF_TILED | HF_CODEC_READY);
    handle->tileSize = -1;
    handle->scanlineSize = -1;
    // Without a tag table every later TIFFSetField would fail as "Unknown
    // tag"; the set-up reported why.
    if (handle->fieldTable == nullptr)
        return 0;
    if (TagExtender extender = rk::tagExtender())
        extender(handle);
    TIFFSetField(handle, TAG_COMPRESSION, COMPRESSION_NONE);
    handle->flags &= ~(HF_DIR_DIRTY | HF_TILED | HF_CODEC_READY);
    return 1;
}

int TIFFCreateDirectory(TIFFHandle *handle)
{
    TIFFDefaultDirectory(handle);
    handle->dirOffset = 0;
    handle->nextDirOffset = 0;
    handle->curOffset = 0;
    handle->row = 0xffffffffu;
    handle->curStrip = 0xffffffffu;
    return 0;
}

}  // extern "C"
