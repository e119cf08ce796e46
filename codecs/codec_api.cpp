/*
 * codec_api.cpp - the codec-writer interface of rastkit_codec.h: the calls
 * through which a codec outside the library (the optional codec module, a
 * client's codec) reaches the parts of the handle a codec works on, without
 * knowing the handle's layout.  The chores are those of the codec kit
 * (codec_kit.h), so built-in and outside codecs install the same way.
 *
 * A state made here begins with a hidden PredictorState: codecState points
 * at it, as TIFFPredictorInit requires, and the codec's own bytes follow at
 * kStateOffset.  The only record whose layout crosses the interface is
 * CodecMethods; every call that takes one checks its size and version.
 */
#include "codecs/codec_kit.h"
#include "codecs/lzw/predictor.h"
#include "core/file_io.h"
#include "core/report.h"

#include <stdarg.h>
#include <string.h>

namespace {

// Gives codecs a flat C surface over the handle: each function copies a few handle fields in or
// out, or forwards to the rk::codec routines and the core readers, turning bool results into 0 or
// 1. All state lives in the handle, so nothing is shared between handles here. A codec usually
// creates its state, then installs methods and chains tag hooks. If it keeps the saved parent
// hooks in that state, it must unchain before freeing the state. The mask limits what the flag
// calls can see or change.
constexpr uint32_t kCodecFlags =
    CODEC_FLAG_READY | CODEC_FLAG_NO_BITREVERSE | CODEC_FLAG_UPSAMPLING | CODEC_FLAG_NO_RAW_READ;
// Equal bit values let the flag calls mask the handle's word directly, with no translation; a
// renumbered flag on either side stops the build here.
static_assert(CODEC_FLAG_READY == HF_CODEC_READY && CODEC_FLAG_NO_BITREVERSE == HF_NO_BITREVERSE &&
                  CODEC_FLAG_UPSAMPLING == HF_UPSAMPLING &&
                  CODEC_FLAG_NO_RAW_READ == HF_NO_RAW_READ,
              "the public codec flags are the handle's flag bits");

/* Where the codec's bytes start in a state made by _TIFFCreateCodecState. */
constexpr size_t kStateAlign = alignof(max_align_t);
// Rounds the predictor's size up to the next multiple of the alignment, so the codec's bytes can
// hold any ordinary type. With alignment 16, a size of 100 would give 115 / 16 = 7, times 16 =
// 112.
constexpr size_t kStateOffset =
    (sizeof(PredictorState) + kStateAlign - 1) / kStateAlign * kStateAlign;

/* A record built against another header is refused before it is read. */
bool methodsMatch(TIFFHandle *handle, const CodecMethods *methods, const char *module)
{
    // Both tests are for equality, so a larger or newer record is refused too. The version catches
    // records whose slots changed while the size stayed the same.
    if (methods->size == sizeof(CodecMethods) && methods->version == RASTKIT_CODEC_INTERFACE)
        return true;
    return RK_FAIL(handle, module,
                   "Codec method record of %u bytes, interface %u, does not match this "
                   "library's (%u bytes, interface %u); rebuild the codec against its "
                   "rastkit_codec.h",
                   unsigned(methods->size), unsigned(methods->version),
                   unsigned(sizeof(CodecMethods)), unsigned(RASTKIT_CODEC_INTERFACE));
}

// A null method keeps what the slot already holds, so a codec fills in only the methods it
// overrides; it also means a slot cannot be cleared this way.
template <typename Slot> inline void install(Slot &slot, Slot method)
{
    if (method != nullptr)
        slot = method;
}

bool validBit(int bit) { return bit >= 0 && bit < FIELDBIT_LIMIT; }

}  // namespace

extern "C" {

// The record is checked before the first slot is touched, so a refused record leaves the handle's
// methods as they were.
int _TIFFSetCodecMethods(TIFFHandle *handle, const CodecMethods *methods)
{
    if (!methodsMatch(handle, methods, "_TIFFSetCodecMethods"))
        return 0;
    install(handle->setupDecode, methods->setupDecode);
    install(handle->preDecode, methods->preDecode);
    install(handle->decodeRow, methods->decodeRow);
    install(handle->decodeStrip, methods->decodeStrip);
    install(handle->decodeTile, methods->decodeTile);
    install(handle->setupEncode, methods->setupEncode);
    install(handle->preEncode, methods->preEncode);
    install(handle->postEncode, methods->postEncode);
    install(handle->encodeRow, methods->encodeRow);
    install(handle->encodeStrip, methods->encodeStrip);
    install(handle->encodeTile, methods->encodeTile);
    install(handle->closeCodec, methods->closeCodec);
    install(handle->seekRow, methods->seekRow);
    install(handle->cleanupCodec, methods->cleanupCodec);
    install(handle->defaultStripSize, methods->defaultStripSize);
    install(handle->defaultTileSize, methods->defaultTileSize);
    install(handle->postDecode, methods->postDecode);
    return 1;
}

// The caller must fill in size and version beforehand even though the record is an output: they
// are checked first and never written here.
int _TIFFGetCodecMethods(TIFFHandle *handle, CodecMethods *methods)
{
    if (!methodsMatch(handle, methods, "_TIFFGetCodecMethods"))
        return 0;
    methods->setupDecode = handle->setupDecode;
    methods->preDecode = handle->preDecode;
    methods->decodeRow = handle->decodeRow;
    methods->decodeStrip = handle->decodeStrip;
    methods->decodeTile = handle->decodeTile;
    methods->setupEncode = handle->setupEncode;
    methods->preEncode = handle->preEncode;
    methods->postEncode = handle->postEncode;
    methods->encodeRow = handle->encodeRow;
    methods->encodeStrip = handle->encodeStrip;
    methods->encodeTile = handle->encodeTile;
    methods->closeCodec = handle->closeCodec;
    methods->seekRow = handle->seekRow;
    methods->cleanupCodec = handle->cleanupCodec;
    methods->defaultStripSize = handle->defaultStripSize;
    methods->defaultTileSize = handle->defaultTileSize;
    methods->postDecode = handle->postDecode;
    return 1;
}

void _TIFFSetCodecStatus(TIFFHandle *handle, int canDecode, int canEncode)
{
    handle->decodeStatus = canDecode != 0;
    handle->encodeStatus = canEncode != 0;
}

uint32_t _TIFFGetCodecFlags(TIFFHandle *handle) { return handle->flags & kCodecFlags; }

// Bits outside the mask are dropped silently, so a codec cannot disturb the handle's other flags,
// such as HF_DIR_DIRTY.
void _TIFFSetCodecFlags(TIFFHandle *handle, uint32_t flags, int on)
{
    if (on)
        handle->flags |= flags & kCodecFlags;
    else
        handle->flags &= ~(flags & kCodecFlags);
}

void *_TIFFCreateCodecState(TIFFHandle *handle, int32_t size, const char *module, const char *name)
{
    // A negative size becomes SIZE_MAX, which createState refuses with its usual report. Added
    // directly, -1 would wrap to kStateOffset - 1 and pass as a small valid size.
    const size_t total = size >= 0 ? kStateOffset + size_t(size) : SIZE_MAX;
    void *state = rk::codec::createState(handle, total, module, name);
    // The result points inside the allocation, so it must be released through _TIFFFreeCodecState,
    // not freed itself. Null is tested first, since adding the offset would hide the failure.
    return state != nullptr ? static_cast<uint8_t *>(state) + kStateOffset : nullptr;
}

// Meaningful only for a state made by _TIFFCreateCodecState; a state allocated without the hidden
// prefix would yield a pointer into or past its own bytes.
void *_TIFFCodecState(TIFFHandle *handle)
{
    uint8_t *state = static_cast<uint8_t *>(handle->codecState);
    return state != nullptr ? state + kStateOffset : nullptr;
}

// Releases the predictor prefix and the codec's bytes together; pointers obtained earlier from
// _TIFFCodecState are dead afterwards.
void _TIFFFreeCodecState(TIFFHandle *handle) { rk::codec::freeState(handle); }

int _TIFFMergeCodecFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count,
                             const char *module, const char *codecName)
{
    return rk::codec::mergeFields(handle, records, count, module, codecName) ? 1 : 0;
}

void _TIFFChainTagMethods(TIFFHandle *handle, const TagMethods *hooks, TagMethods *parent)
{
    rk::codec::chainTagMethods(handle, *hooks, parent);
}

// hooks must have the same non-null slots as when it was chained, since they decide which slots
// are put back.
void _TIFFUnchainTagMethods(TIFFHandle *handle, const TagMethods *hooks, const TagMethods *parent)
{
    rk::codec::unchainTagMethods(handle, *hooks, *parent);
}

// An out-of-range bit reads as not set.
int _TIFFFieldBitIsSet(TIFFHandle *handle, int bit)
{
    return validBit(bit) && fieldIsSet(handle, unsigned(bit)) ? 1 : 0;
}

void _TIFFMarkFieldSet(TIFFHandle *handle, int bit)
{
    if (!validBit(bit))
        return;
    setFieldBit(handle, unsigned(bit));
    handle->flags |= HF_DIR_DIRTY;
}

// Changes a field's value without making it look set by the client: the value goes through the
// normal set path, then the set bits and the dirty flag return to their earlier state, on failure
// as well. The variable arguments must have the types that the tag expects.
int _TIFFAdjustField(TIFFHandle *handle, uint32_t tag, ...)
{
    uint32_t fieldsSet[FIELDBIT_WORDS];
    memcpy(fieldsSet, handle->dir.fieldsSet, sizeof fieldsSet);
    const uint32_t dirty = handle->flags & HF_DIR_DIRTY;
    va_list args;
    va_start(args, tag);
    const int result = TIFFVSetField(handle, tag, args);
    va_end(args);
    memcpy(handle->dir.fieldsSet, fieldsSet, sizeof fieldsSet);
    // Only the dirty bit is put back; any other flag changed during the set keeps its new value.
    handle->flags = (handle->flags & ~uint32_t(HF_DIR_DIRTY)) | dirty;
    return result;
}

uint8_t *_TIFFRawBuffer(TIFFHandle *handle, int32_t *size)
{
    if (size != nullptr)
        *size = handle->rawDataSize;
    return handle->rawData;
}

uint8_t *_TIFFRawCursor(TIFFHandle *handle, int32_t *count)
{
    if (count != nullptr)
        *count = handle->rawCount;
    return handle->rawCursor;
}

// Both values are stored as given, so the caller must pass a cursor within the raw buffer and the
// count that belongs to it.
void _TIFFSetRawCursor(TIFFHandle *handle, uint8_t *cursor, int32_t count)
{
    handle->rawCursor = cursor;
    handle->rawCount = count;
}

uint32_t _TIFFStripsPerImage(TIFFHandle *handle) { return handle->dir.stripsPerImage; }

void _TIFFResetCachedSizes(TIFFHandle *handle)
{
    // No real size is negative, so -1 can stand for an empty cache.
    handle->scanlineSize = -1;
    handle->tileSize = -1;
}

// On 0 the outputs are left untouched, so the caller must test the result before using them.
int _TIFFGetMappedFile(TIFFHandle *handle, const uint8_t **base, uint32_t *size)
{
    if ((handle->flags & HF_MEMMAPPED) == 0 || handle->mapBase == nullptr)
        return 0;
    *base = handle->mapBase;
    *size = handle->mapSize;
    return 1;
}

int _TIFFReadFileAt(TIFFHandle *handle, uint64_t offset, void *buffer, int32_t size)
{
    // A negative size fails before any read is tried.
    return size >= 0 && rk::readAt(handle, offset, buffer, size) ? 1 : 0;
}

}  // extern "C"
