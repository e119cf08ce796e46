/*
 * fax_state.cpp - set-up of the CCITT fax codec: the four init routines
 * (schemes 2, 32771, 3 and 4), the codec-private tags and the FaxMode and
 * FaxFillFunc pseudo-tags with their set/get/print hooks, the set-up that
 * sizes the run arrays and the reference line, and the clean-up.
 *
 * The tag hooks are chained in front of the handle's previous ones at init
 * and restored at clean-up.  Changing Group3Options or Group4Options after
 * set-up clears HF_CODEC_READY, so the next strip sets the codec up again
 * for the new coding (set-up frees what an earlier set-up allocated).
 */
#include "codecs/fax/fax_state.h"

#include "codecs/codec_kit.h"
#include "core/report.h"

namespace {

// Bits from FIELDBIT_CODEC upwards record which codec tags have been set. FIELDBIT_OPTIONS serves
// both Group3Options and Group4Options, because each scheme's init routine merges at most one of
// those two tables into a handle.
constexpr uint16_t FIELDBIT_BADFAXLINES = FIELDBIT_CODEC;
constexpr uint16_t FIELDBIT_CLEANFAXDATA = FIELDBIT_CODEC + 1;
constexpr uint16_t FIELDBIT_BADFAXRUN = FIELDBIT_CODEC + 2;
constexpr uint16_t FIELDBIT_RECVPARAMS = FIELDBIT_CODEC + 3;
constexpr uint16_t FIELDBIT_SUBADDRESS = FIELDBIT_CODEC + 4;
constexpr uint16_t FIELDBIT_RECVTIME = FIELDBIT_CODEC + 5;
constexpr uint16_t FIELDBIT_FAXDCS = FIELDBIT_CODEC + 6;
constexpr uint16_t FIELDBIT_OPTIONS = FIELDBIT_CODEC + 7;

// The first two rows carry FIELDBIT_IGNORE because FaxMode and FaxFillFunc have no "is set" bit.
// BadFaxLines and ConsecutiveBadFaxLines have a LONG and a SHORT row each, and both rows of a tag
// name the same bit, so either type marks the same field.
constexpr FieldInfo kFaxFields[] = {
    FIELD_ROW(TAG_FAX_MODE, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_FIXED, FIELD_NO_COUNT, "FaxMode"),
    FIELD_ROW(TAG_FAX_FILL_FUNC, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_FIXED, FIELD_NO_COUNT,
              "FaxFillFunc"),
    FIELD_ROW(TAG_BAD_FAX_LINES, 1, 1, LONG, FIELDBIT_BADFAXLINES, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "BadFaxLines"),
    FIELD_ROW(TAG_BAD_FAX_LINES, 1, 1, SHORT, FIELDBIT_BADFAXLINES, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "BadFaxLines"),
    FIELD_ROW(TAG_CLEAN_FAX_DATA, 1, 1, SHORT, FIELDBIT_CLEANFAXDATA, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "CleanFaxData"),
    FIELD_ROW(TAG_CONSECUTIVE_BAD_FAX_LINES, 1, 1, LONG, FIELDBIT_BADFAXRUN, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "ConsecutiveBadFaxLines"),
    FIELD_ROW(TAG_CONSECUTIVE_BAD_FAX_LINES, 1, 1, SHORT, FIELDBIT_BADFAXRUN, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "ConsecutiveBadFaxLines"),
    FIELD_ROW(TAG_FAX_RECV_PARAMS, 1, 1, LONG, FIELDBIT_RECVPARAMS, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "FaxRecvParams"),
    FIELD_ROW(TAG_FAX_SUB_ADDRESS, -1, -1, ASCII, FIELDBIT_SUBADDRESS, FIELD_CHANGEABLE,
              FIELD_NO_COUNT, "FaxSubAddress"),
    FIELD_ROW(TAG_FAX_RECV_TIME, 1, 1, LONG, FIELDBIT_RECVTIME, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "FaxRecvTime"),
    FIELD_ROW(TAG_FAX_DCS, -1, -1, ASCII, FIELDBIT_FAXDCS, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "FaxDcs"),
};
constexpr FieldInfo kFax3Fields[] = {
    FIELD_ROW(TAG_GROUP3_OPTIONS, 1, 1, LONG, FIELDBIT_OPTIONS, FIELD_FIXED, FIELD_NO_COUNT,
              "Group3Options"),
};
constexpr FieldInfo kFax4Fields[] = {
    FIELD_ROW(TAG_GROUP4_OPTIONS, 1, 1, LONG, FIELDBIT_OPTIONS, FIELD_FIXED, FIELD_NO_COUNT,
              "Group4Options"),
};

/* Stores Group3Options or Group4Options; a new value needs a new set-up. */
void setGroupOptions(TIFFHandle *handle, FaxState *sp, uint32_t value)
{
    // Storing the value already held leaves the current set-up valid. A different one may change
    // whether a reference row is needed, and the run arrays were sized for the old answer.
    if (sp->groupOptions != value)
        handle->flags &= ~HF_CODEC_READY;
    sp->groupOptions = value;
}

// Handles a tag in one of three ways. The pseudo-tags store their value and return at once, so
// they neither mark a field nor dirty the directory. The real fax tags break out of the switch to
// the shared tail, which does both. Anything else goes to the hook that was installed before this
// one.
int Fax3VSetField(TIFFHandle *handle, uint32_t tag, va_list ap)
{
    FaxState *sp = faxState(handle);
    switch (tag) {
    case TAG_FAX_MODE:
        sp->faxMode = va_arg(ap, int);
        return 1;
    case TAG_FAX_FILL_FUNC:
        sp->fillProc = va_arg(ap, FaxFillProc);
        return 1;
    case TAG_GROUP3_OPTIONS: {
        // The argument is read before the compression is tested. Both option tags share
        // sp->groupOptions, so only the tag that matches the directory's compression may write it;
        // otherwise a Group4Options value could replace the Group 3 flags.
        const uint32_t value = va_arg(ap, uint32_t);
        if (handle->dir.compression == COMPRESSION_CCITT_FAX3)
            setGroupOptions(handle, sp, value);
        break;
    }
    case TAG_GROUP4_OPTIONS: {
        const uint32_t value = va_arg(ap, uint32_t);
        if (handle->dir.compression == COMPRESSION_CCITT_FAX4)
            setGroupOptions(handle, sp, value);
        break;
    }
    case TAG_BAD_FAX_LINES:
        sp->badFaxLines = va_arg(ap, uint32_t);
        break;
    case TAG_CLEAN_FAX_DATA:
        // A 16-bit argument is promoted to int when passed through "...", so it has to be read as
        // int and narrowed afterwards.
        sp->cleanFaxData = uint16_t(va_arg(ap, int));
        break;
    case TAG_CONSECUTIVE_BAD_FAX_LINES:
        sp->badFaxRun = va_arg(ap, uint32_t);
        break;
    case TAG_FAX_RECV_PARAMS:
        sp->recvParams = va_arg(ap, uint32_t);
        break;
    case TAG_FAX_SUB_ADDRESS:
        // The state owns this string and faxDcs: Fax3Cleanup releases both with _TIFFfree, so
        // neither may point at a caller's buffer or a literal.
        _TIFFsetString(&sp->subAddress, va_arg(ap, const char *));
        break;
    case TAG_FAX_RECV_TIME:
        sp->recvTime = va_arg(ap, uint32_t);
        break;
    case TAG_FAX_DCS:
        _TIFFsetString(&sp->faxDcs, va_arg(ap, const char *));
        break;
    default:
        // tagParent holds the methods saved when the hooks were chained. A null entry there falls
        // back to the library's default routine.
        return (sp->tagParent.vsetfield ? sp->tagParent.vsetfield : _TIFFVSetField)(handle, tag,
                                                                                    ap);
    }
    // The field's definition supplies the bit to mark. A tag with no definition on this handle
    // returns 0 with the field bits and the dirty flag unchanged.
    const FieldInfo *fip = TIFFFieldWithTag(handle, tag);
    if (fip == nullptr)
        return 0;
    setFieldBit(handle, fip->fieldBit);
    handle->flags |= HF_DIR_DIRTY;
    return 1;
}

// Writes each value through a caller's pointer, whose type must match the case exactly. It does
// not look at the field bits, so a tag that was never set yields whatever the state holds. The two
// string tags hand out the state's own pointer, which the caller must not free and which goes
// stale at clean-up.
int Fax3VGetField(TIFFHandle *handle, uint32_t tag, va_list ap)
{
    FaxState *sp = faxState(handle);
    switch (tag) {
    case TAG_FAX_MODE:
        *va_arg(ap, int *) = sp->faxMode;
        break;
    case TAG_FAX_FILL_FUNC:
        *va_arg(ap, FaxFillProc *) = sp->fillProc;
        break;
    // Both tags read the same word, and unlike the setter this does not compare the tag with the
    // compression.
    case TAG_GROUP3_OPTIONS:
    case TAG_GROUP4_OPTIONS:
        *va_arg(ap, uint32_t *) = sp->groupOptions;
        break;
    case TAG_BAD_FAX_LINES:
        *va_arg(ap, uint32_t *) = sp->badFaxLines;
        break;
    case TAG_CLEAN_FAX_DATA:
        *va_arg(ap, uint16_t *) = sp->cleanFaxData;
        break;
    case TAG_CONSECUTIVE_BAD_FAX_LINES:
        *va_arg(ap, uint32_t *) = sp->badFaxRun;
        break;
    case TAG_FAX_RECV_PARAMS:
        *va_arg(ap, uint32_t *) = sp->recvParams;
        break;
    case TAG_FAX_SUB_ADDRESS:
        *va_arg(ap, char **) = sp->subAddress;
        break;
    case TAG_FAX_RECV_TIME:
        *va_arg(ap, uint32_t *) = sp->recvTime;
        break;
    case TAG_FAX_DCS:
        *va_arg(ap, char **) = sp->faxDcs;
        break;
    default:
        return (sp->tagParent.vgetfield ? sp->tagParent.vgetfield : _TIFFVGetField)(handle, tag,
                                                                                    ap);
    }
    return 1;
}

// The separator starts as a space and becomes "+" after the first name printed. With 2-d encoding
// and fill bits set (1 and 4) the line reads "Group 3 Options: 2-d encoding+EOL padding (5 =
// 0x5)".
void printOptions(TIFFHandle *handle, const FaxState *sp, FILE *fd)
{
    const uint32_t options = sp->groupOptions;
    const char *sep = " ";
    if (handle->dir.compression == COMPRESSION_CCITT_FAX4) {
        fprintf(fd, "  Group 4 Options:");
        if (options & GROUP4_OPTIONS_UNCOMPRESSED)
            fprintf(fd, "%suncompressed data", sep);
    } else {
        fprintf(fd, "  Group 3 Options:");
        if (options & GROUP3_OPTIONS_2D_ENCODING) {
            fprintf(fd, "%s2-d encoding", sep);
            sep = "+";
        }
        if (options & GROUP3_OPTIONS_FILL_BITS) {
            fprintf(fd, "%sEOL padding", sep);
            sep = "+";
        }
        if (options & GROUP3_OPTIONS_UNCOMPRESSED)
            fprintf(fd, "%suncompressed data", sep);
    }
    fprintf(fd, " (%lu = 0x%lx)\n", (unsigned long)options, (unsigned long)options);
}

// Each word brings its own leading space, as the caller's format has none before it. An unknown
// value gives an empty string, so 7 prints as "Fax Data: (7 = 0x7)".
const char *cleanFaxDataWord(uint16_t value)
{
    switch (value) {
    case CLEAN_FAX_DATA_CLEAN:
        return " clean";
    case CLEAN_FAX_DATA_REGENERATED:
        return " receiver regenerated";
    case CLEAN_FAX_DATA_UNCLEAN:
        return " uncorrected errors";
    default:
        return "";
    }
}

void Fax3PrintDir(TIFFHandle *handle, FILE *fd, long flags)
{
    const FaxState *sp = faxState(handle);
    // One bit stands for either options tag; printOptions picks the heading from the compression.
    if (fieldIsSet(handle, FIELDBIT_OPTIONS))
        printOptions(handle, sp, fd);
    if (fieldIsSet(handle, FIELDBIT_CLEANFAXDATA))
        fprintf(fd, "  Fax Data:%s (%u = 0x%x)\n", cleanFaxDataWord(sp->cleanFaxData),
                unsigned(sp->cleanFaxData), unsigned(sp->cleanFaxData));
    if (fieldIsSet(handle, FIELDBIT_BADFAXLINES))
        fprintf(fd, "  Bad Fax Lines: %lu\n", (unsigned long)sp->badFaxLines);
    if (fieldIsSet(handle, FIELDBIT_BADFAXRUN))
        fprintf(fd, "  Consecutive Bad Fax Lines: %lu\n", (unsigned long)sp->badFaxRun);
    if (fieldIsSet(handle, FIELDBIT_RECVPARAMS))
        fprintf(fd, "  Fax Receive Parameters: %08lx\n", (unsigned long)sp->recvParams);
    // The bit can be set while the pointer is null, and passing null to %s is undefined, hence the
    // empty string.
    if (fieldIsSet(handle, FIELDBIT_SUBADDRESS))
        fprintf(fd, "  Fax SubAddress: %s\n", sp->subAddress ? sp->subAddress : "");
    if (fieldIsSet(handle, FIELDBIT_RECVTIME))
        fprintf(fd, "  Fax Receive Time: %lu secs\n", (unsigned long)sp->recvTime);
    if (fieldIsSet(handle, FIELDBIT_FAXDCS))
        fprintf(fd, "  Fax DCS: %s\n", sp->faxDcs ? sp->faxDcs : "");
}

constexpr TagMethods kFaxHooks = {Fax3VSetField, Fax3VGetField, Fax3PrintDir};

// Only four blocks are released. curRuns and refRuns point into runStore, so they are cleared, not
// freed. Clearing everything lets this run again, or a later set-up fail part-way, without a block
// being freed twice.
void freeRunStorage(FaxState *sp)
{
    _TIFFfree(sp->runStore);
    _TIFFfree(sp->refLine);
    _TIFFfree(sp->scratchRow);
    _TIFFfree(sp->positionStore);
    sp->runStore = sp->curRuns = sp->refRuns = nullptr;
    sp->positionStore = sp->refPositions = sp->curPositions = nullptr;
    sp->refLine = sp->scratchRow = nullptr;
    sp->runCapacity = 0;
}

void Fax3Cleanup(TIFFHandle *handle)
{
    FaxState *sp = faxState(handle);
    if (sp != nullptr) {
        // Unchaining reads sp->tagParent, so it must come before freeState. The strings and run
        // storage are reachable only through the state and have to go first too.
        rk::codec::unchainTagMethods(handle, kFaxHooks, sp->tagParent);
        freeRunStorage(sp);
        _TIFFfree(sp->subAddress);
        _TIFFfree(sp->faxDcs);
        rk::codec::freeState(handle);
    }
    _TIFFSetDefaultCompressionState(handle);
}

void setDecodeSlots(TIFFHandle *handle, CodecCodeMethod decode)
{
    handle->decodeRow = handle->decodeStrip = handle->decodeTile = decode;
}

void setEncodeSlots(TIFFHandle *handle, CodecCodeMethod encode)
{
    handle->encodeRow = handle->encodeStrip = handle->encodeTile = encode;
}

// Common base of all four schemes. It installs the one-dimensional Group 3 methods as defaults,
// and the scheme's own routine then replaces the slots that differ, so those replacements must
// follow this call.
int InitCCITTFax3(TIFFHandle *handle)
{
    if (!rk::codec::mergeFields(handle, kFaxFields, "InitCCITTFax3", "common CCITT Fax"))
        return 0;
    // The state has to exist before the hooks are chained: the previous methods are saved inside
    // it, and the hooks fetch it from the handle on every call.
    FaxState *sp = rk::codec::createState<FaxState>(handle, "TIFFInitCCITTFax3", nullptr);
    if (sp == nullptr)
        return 0;
    sp->handleMode = handle->openMode;
    rk::codec::chainTagMethods(handle, kFaxHooks, &sp->tagParent);
    // For a handle opened read-only, the flag stops the library from reversing bits in the data it
    // reads, leaving bit order to the decoder.
    if (sp->handleMode == O_RDONLY)
        handle->flags |= HF_NO_BITREVERSE;
    // This is the default; setting FaxFillFunc replaces it.
    sp->fillProc = _TIFFFax3fillruns;

    handle->setupDecode = Fax3SetupState;
    handle->preDecode = Fax3PreDecode;
    setDecodeSlots(handle, Fax3Decode1D);
    handle->setupEncode = Fax3SetupState;
    handle->preEncode = Fax3PreEncode;
    handle->postEncode = Fax3PostEncode;
    setEncodeSlots(handle, Fax3Encode);
    handle->closeCodec = Fax3Close;
    handle->cleanupCodec = Fax3Cleanup;
    return 1;
}

/* Run entries to allocate: 2n, where n is rowPixels rounded up to 32 and
 * doubled for a reference row; 0 when that overflows. */
uint32_t runStoreEntries(uint32_t rowPixels, bool needsReference)
{
    // A width of 1700 rounds up to 1728, giving 3456 entries without a reference row and 6912 with
    // one. Widths above 0xFFFFFFE0 would wrap to 0 when rounded. Once n is 0 the later doublings
    // keep it 0, and a width of 0 ends the same way.
    uint32_t n = rowPixels < 0xFFFFFFE0u ? roundup32(rowPixels, 32) : 0;
    if (needsReference)
        n = n <= UINT32_MAX / 2 ? 2 * n : 0;
    return n <= UINT32_MAX / 2 ? 2 * n : 0;
}

}  // namespace

// Serves as set-up for both decoding and encoding and may run more than once on a handle. It
// validates the geometry first, and only then replaces the storage of an earlier set-up.
int Fax3SetupState(TIFFHandle *handle)
{
    FaxState *sp = faxState(handle);
    const DirValues &d = handle->dir;
    if (d.bitsPerSample != 1) {
        rk::reportError(handle, handle->fileName,
                        "Bits/sample must be 1 for Group 3/4 encoding/decoding");
        return 0;
    }
    const int32_t rowBytes = isTiled(handle) ? TIFFTileRowSize(handle) : TIFFScanlineSize(handle);
    // A negative size must become 0 here: converted directly, -1 would turn into 4294967295 and
    // pass the row size check below.
    sp->rowBytes = rowBytes > 0 ? uint32_t(rowBytes) : 0;
    sp->rowPixels = isTiled(handle) ? d.tileWidth : d.imageWidth;

    // Group 4 codes every row against the one above, so it needs the reference whatever its
    // options say.
    const bool needsReference = faxIs2D(sp) || d.compression == COMPRESSION_CCITT_FAX4;
    const uint32_t entries = runStoreEntries(sp->rowPixels, needsReference);
    if (entries == 0) {
        rk::reportError(handle, handle->fileName, "Row pixels integer overflow (rowpixels %u)",
                        sp->rowPixels);
        return 0;
    }
    /* The fill routine writes the row's pixels into rowBytes per row. */
    if (sp->rowBytes < howmany8(sp->rowPixels)) {
        if (sp->rowBytes != 0)
            RK_FAIL(handle, "Fax3SetupState", "Row size %u too small for %u pixels", sp->rowBytes,
                    sp->rowPixels);
        return 0;
    }
    freeRunStorage(sp);
    sp->runStore = static_cast<uint32_t *>(
        _TIFFCheckMalloc(handle, entries, sizeof(uint32_t), "for Group 3/4 run arrays"));
    if (sp->runStore == nullptr)
        return 0;
    // runCapacity counts the entries of one row, not of the whole block. For 1728 pixels with a
    // reference, the 6912 entries split into 3456 for curRuns and 3456 for refRuns.
    sp->runCapacity = needsReference ? entries / 2 : entries;
    sp->curRuns = sp->runStore;
    sp->refRuns = needsReference ? sp->runStore + entries / 2 : nullptr;

    // The Group 3 options can change after init, so the decoder is chosen at each set-up, in
    // either direction. The other schemes keep the slots their init routines gave them.
    if (d.compression == COMPRESSION_CCITT_FAX3)
        setDecodeSlots(handle, faxIs2D(sp) ? Fax3Decode2D : Fax3Decode1D);
    if (needsReference) {
        // The cast cannot overflow, since rowBytes came from a positive int32_t.
        sp->refLine = static_cast<uint8_t *>(_TIFFmalloc(int32_t(sp->rowBytes)));
        if (sp->refLine == nullptr) {
            RK_FAIL(handle, "Fax3SetupState", "No space for Group 3/4 reference line");
            // The run arrays stay attached to the state; the next set-up or Fax3Cleanup frees
            // them.
            return 0;
        }
    }
    return 1;
}

extern "C" {

int TIFFInitCCITTFax3(TIFFHandle *handle, int scheme)
{
    if (!InitCCITTFax3(handle))
        return 0;
    if (!rk::codec::mergeFields(handle, kFax3Fields, "TIFFInitCCITTFax3", "CCITT Fax 3"))
        return 0;
    // This goes through the chained Fax3VSetField, so it works only after InitCCITTFax3 has run.
    return TIFFSetField(handle, TAG_FAX_MODE, FAX_MODE_NO_RTC);
}

int TIFFInitCCITTFax4(TIFFHandle *handle, int scheme)
{
    if (!InitCCITTFax3(handle))
        return 0;
    if (!rk::codec::mergeFields(handle, kFax4Fields, "TIFFInitCCITTFax4", "CCITT Fax 4"))
        return 0;
    // Only the coding slots and postEncode differ from Group 3; set-up, preDecode, preEncode,
    // close and clean-up stay shared.
    setDecodeSlots(handle, Fax4Decode);
    setEncodeSlots(handle, Fax4Encode);
    handle->postEncode = Fax4PostEncode;
    return TIFFSetField(handle, TAG_FAX_MODE, FAX_MODE_NO_RTC);
}

int TIFFInitCCITTRLE(TIFFHandle *handle, int scheme)
{
    if (!InitCCITTFax3(handle))
        return 0;
    // Encoding stays with Fax3Encode, and the mode flags below set this scheme apart from Group 3.
    // No options field is merged.
    setDecodeSlots(handle, Fax3DecodeRLE);
    return TIFFSetField(handle, TAG_FAX_MODE,
                        FAX_MODE_NO_RTC | FAX_MODE_NO_EOL | FAX_MODE_BYTE_ALIGN);
}

int TIFFInitCCITTRLEW(TIFFHandle *handle, int scheme)
{
    if (!InitCCITTFax3(handle))
        return 0;
    // Same decoder as TIFFInitCCITTRLE; the two schemes differ only in the alignment flag, word
    // instead of byte.
    setDecodeSlots(handle, Fax3DecodeRLE);
    return TIFFSetField(handle, TAG_FAX_MODE,
                        FAX_MODE_NO_RTC | FAX_MODE_NO_EOL | FAX_MODE_WORD_ALIGN);
}

}  // extern "C"
