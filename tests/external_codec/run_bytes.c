/*
 * run_bytes.c - the RunBytes codec (see run_bytes.h).  Decoding keeps a run
 * that spans two calls in its state, so scanline reads of a strip written
 * whole work too; encoding flushes the raw buffer through TIFFFlushData1
 * whenever a pair would not fit.
 */
#include "run_bytes.h"

#include <string.h>

#define FIELDBIT_RUN_COUNT (FIELDBIT_CODEC + 1) /* FIELDBIT_CODEC is the Predictor's */

/* One per handle, created by TIFFInitRunBytes and freed by runCleanup. The tag hooks and the
   coding methods all reach it through runState. */
typedef struct RunState {
    TagMethods tagParent; /* the handle's tag hooks before init */
    uint32_t runs;        /* runs written (or as read from RunCount) */
    /* Kept within 1 to 255, because a run's count is stored in a single byte. */
    int maxRun;
    int pendingCount; /* decoder: bytes of the current run not yet delivered */
    uint8_t pendingByte;
} RunState;

/* MaxRun has no type and no field bit: it lives only in RunState and never reaches the directory.
   The number of rows is passed by hand to _TIFFMergeCodecFieldInfo, so change both together. */
static const FieldInfo runFields[] = {
    FIELD_ROW(TAG_RUN_COUNT, 1, 1, LONG, FIELDBIT_RUN_COUNT, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "RunCount"),
    FIELD_ROW(TAG_MAX_RUN, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "MaxRun"),
};

static RunState *runState(TIFFHandle *handle) { return (RunState *)_TIFFCodecState(handle); }

static int runPreDecode(TIFFHandle *handle, uint16_t plane)
{
    (void)plane;
    /* Drops what remains of a run from earlier decoding, which would otherwise be delivered at the
       start of the new data. */
    runState(handle)->pendingCount = 0;
    return 1;
}

/* Fills exactly size bytes or fails. A run longer than the space left is split: with a count of 7
   and 6 bytes wanted, 6 are written and pendingCount keeps 1 for the next call, which delivers it
   before reading another pair. */
static int runDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    RunState *sp = runState(handle);
    int32_t left = 0;
    uint8_t *in = _TIFFRawCursor(handle, &left);
    (void)plane;
    while (size > 0) {
        int32_t n;
        if (sp->pendingCount == 0) {
            /* A count of zero would yield no output, and the encoder never writes one, so it is an
               error just like a cut-off pair. */
            if (left < 2 || in[0] == 0) {
                TIFFErrorExt(TIFFClientdata(handle), "RunBytesDecode",
                             "%s: Not enough data at scanline %lu", TIFFFileName(handle),
                             (unsigned long)TIFFCurrentRow(handle));
                _TIFFSetRawCursor(handle, in, left);
                return 0;
            }
            sp->pendingCount = in[0];
            sp->pendingByte = in[1];
            in += 2;
            left -= 2;
        }
        n = sp->pendingCount < size ? sp->pendingCount : size;
        memset(buffer, sp->pendingByte, (size_t)n);
        buffer += n;
        size -= n;
        sp->pendingCount -= n;
    }
    _TIFFSetRawCursor(handle, in, left);
    return 1;
}

static int runEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    RunState *sp = runState(handle);
    int32_t capacity = 0, held = 0;
    uint8_t *out = _TIFFRawCursor(handle, &held);
    int32_t i = 0;
    (void)plane;
    /* With room for less than one pair, even an empty buffer could not take the output. */
    if (_TIFFRawBuffer(handle, &capacity) == NULL || capacity < 2)
        return 0;
    while (i < size) {
        int n = 1;
        /* Takes the longest run that the limit and this call's data allow. With a limit of 255,
           300 equal bytes become the pairs for 255 and 45; a lone byte still costs two. */
        while (i + n < size && n < sp->maxRun && buffer[i + n] == buffer[i])
            n++;
        if (held + 2 > capacity) {
            /* The flush works from the stored cursor, so the local position goes back first.
               Afterwards both the pointer and the held count are stale and are fetched again. */
            _TIFFSetRawCursor(handle, out, held);
            if (!TIFFFlushData1(handle))
                return 0;
            out = _TIFFRawCursor(handle, &held);
        }
        out[0] = (uint8_t)n;
        out[1] = buffer[i];
        out += 2;
        held += 2;
        i += n;
        sp->runs++;
    }
    _TIFFSetRawCursor(handle, out, held);
    return 1;
}

/* Before the directory is written: the run count goes into the file. */
static void runClose(TIFFHandle *handle)
{
    /* Goes through runVSetField, which stores the same number and also marks the field as set; the
       value must be a uint32_t, as that is what va_arg reads there. */
    TIFFSetField(handle, TAG_RUN_COUNT, runState(handle)->runs);
}

static int runVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    RunState *sp = runState(handle);
    int value;
    switch (tag) {
    case TAG_RUN_COUNT:
        sp->runs = va_arg(args, uint32_t);
        _TIFFMarkFieldSet(handle, FIELDBIT_RUN_COUNT);
        return 1;
    case TAG_MAX_RUN:
        value = va_arg(args, int);
        /* Checked before it is stored, so a refused value leaves the previous limit working. */
        if (value < 1 || value > 255) {
            TIFFErrorExt(TIFFClientdata(handle), "RunBytesVSetField",
                         "%s: Bad value %d for \"%s\" tag", TIFFFileName(handle), value, "MaxRun");
            return 0;
        }
        sp->maxRun = value;
        return 1;
    default:
        /* No argument has been taken from args yet, so the parent hook reads it from the
           beginning. */
        return sp->tagParent.vsetfield(handle, tag, args);
    }
}

static int runVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    RunState *sp = runState(handle);
    switch (tag) {
    case TAG_RUN_COUNT:
        *va_arg(args, uint32_t *) = sp->runs;
        return 1;
    case TAG_MAX_RUN:
        *va_arg(args, int *) = sp->maxRun;
        return 1;
    default:
        return sp->tagParent.vgetfield(handle, tag, args);
    }
}

static void runPrintDir(TIFFHandle *handle, FILE *stream, long flags)
{
    RunState *sp = runState(handle);
    if (_TIFFFieldBitIsSet(handle, FIELDBIT_RUN_COUNT))
        fprintf(stream, "  Run Count: %lu\n", (unsigned long)sp->runs);
    /* The codec's line comes first, then whatever the earlier hook prints; that slot may be empty. */
    if (sp->tagParent.printdir != NULL)
        sp->tagParent.printdir(handle, stream, flags);
}

static const TagMethods runHooks = {runVSetField, runVGetField, runPrintDir};

static void runCleanup(TIFFHandle *handle)
{
    RunState *sp = runState(handle);
    if (sp == NULL)
        return;
    /* Teardown runs opposite to init: the predictor, set up last, goes first. The saved hooks are
       inside the state, so they must be restored before it is freed. */
    TIFFPredictorCleanup(handle);
    _TIFFUnchainTagMethods(handle, &runHooks, &sp->tagParent);
    _TIFFFreeCodecState(handle);
    _TIFFSetDefaultCompressionState(handle);
}

int TIFFInitRunBytes(TIFFHandle *handle, int scheme)
{
    static const char module[] = "TIFFInitRunBytes";
    /* Starts from the library's template, which fills in the size and version that
       _TIFFSetCodecMethods compares; slots not assigned below keep the template's values. */
    CodecMethods methods = _TIFFCodecMethodsTemplate();
    RunState *sp;
    (void)scheme;
    if (!_TIFFMergeCodecFieldInfo(handle, runFields, 2, module, "RunBytes"))
        return 0;
    sp = (RunState *)_TIFFCreateCodecState(handle, (int32_t)sizeof(RunState), module, "RunBytes");
    if (sp == NULL)
        return 0;
    sp->maxRun = 255;
    _TIFFChainTagMethods(handle, &runHooks, &sp->tagParent);
    methods.preDecode = runPreDecode;
    /* One routine serves rows, strips and tiles, because the format has no row boundaries and
       runDecode can stop inside a run. */
    methods.decodeRow = methods.decodeStrip = methods.decodeTile = runDecode;
    methods.encodeRow = methods.encodeStrip = methods.encodeTile = runEncode;
    methods.closeCodec = runClose;
    methods.cleanupCodec = runCleanup;
    /* The predictor is set up only once the methods are accepted. If either step fails, the hooks
       are unchained before the state that holds their parent is freed, and the handle returns to
       the default compression state. */
    if (!_TIFFSetCodecMethods(handle, &methods) || !TIFFPredictorInit(handle)) {
        _TIFFUnchainTagMethods(handle, &runHooks, &sp->tagParent);
        _TIFFFreeCodecState(handle);
        _TIFFSetDefaultCompressionState(handle);
        return 0;
    }
    return 1;
}
