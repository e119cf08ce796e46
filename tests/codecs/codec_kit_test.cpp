// The codec kit and the codec-writer interface built on it: the texts of
// the no-space and merge reports (the bare LZW form is pinned on purpose),
// the tag-hook chain, the method record and its layout check, the state
// with its hidden predictor record, field bits, adjusted fields, the raw
// cursor and the codec flags.
#include <gtest/gtest.h>

#include <stdint.h>

#include "codecs/codec_kit.h"
#include "codecs/lzw/predictor.h"
#include "support/messages.h"
#include "support/open_handle.h"

namespace {

using rk::codec::StateReport;

// The cast comes before the addition, since INT32_MAX + 1 would overflow in int. The result is
// 2147483648, one byte more than a signed 32-bit size can hold.
constexpr size_t kTooLarge = size_t(INT32_MAX) + 1;

TEST(CodecKit, StateReportsNameTheCodecAndTheFile)
{
    OpenHandle t;
    MessageCapture messages;
    // Saved so that the last check can show that a refused request leaves the handle's state
    // pointer as it was.
    void *before = t.h->codecState;
    EXPECT_EQ(rk::codec::createState(t.h, kTooLarge, "TIFFInitOrloLog", "LogLuv"), nullptr);
    EXPECT_TRUE(messages.hasError(
        std::string(TIFFFileName(t.h)) + ": No space for LogLuv state block", "TIFFInitOrloLog"))
        << messages.dump();
    EXPECT_EQ(t.h->codecState, before);
}

TEST(CodecKit, StateReportWithoutCodecName)
{
    OpenHandle t;
    MessageCapture messages;
    // A null codec name closes the text up to "No space for state block", with no doubled blank
    // where the name would stand. The file name prefix stays.
    EXPECT_EQ(rk::codec::createState(t.h, kTooLarge, "TIFFInitCCITTFax3", nullptr), nullptr);
    EXPECT_TRUE(messages.hasError(std::string(TIFFFileName(t.h)) + ": No space for state block",
                                  "TIFFInitCCITTFax3"))
        << messages.dump();
}

// LZW's message has no file name: kept on purpose, and pinned here.
TEST(CodecKit, BareStateReportIsLzwsForm)
{
    OpenHandle t;
    MessageCapture messages;
    EXPECT_EQ(rk::codec::createState(t.h, kTooLarge, "TIFFInitLZW", "LZW", StateReport::bare),
              nullptr);
    EXPECT_TRUE(messages.hasError("No space for LZW state block", "TIFFInitLZW"))
        << messages.dump();
}

TEST(CodecKit, StateIsZeroedAndInstalled)
{
    OpenHandle t;
    struct Sample {
        int a[16];
    };
    ASSERT_EQ(t.h->codecState, nullptr);  // "None" keeps no state
    Sample *s = rk::codec::createState<Sample>(t.h, "test", "Sample");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(t.h->codecState, s);
    // A codec's init function may rely on fields it does not set being zero.
    for (int v : s->a)
        EXPECT_EQ(v, 0);
    // Freeing must also clear the pointer, or the handle would go on pointing at the released
    // block.
    rk::codec::freeState(t.h);
    EXPECT_EQ(t.h->codecState, nullptr);
}

TEST(CodecKit, MergeFailureNamesTheCodec)
{
    OpenHandle t;
    MessageCapture messages;
    // The checks at the end read these arguments back from the merged row: FIELDBIT_CODEC as
    // fieldBit, FIELD_FIXED as okToChange 0 and FIELD_NO_COUNT as passCount 0.
    static constexpr FieldInfo rows[] = {
        FIELD_ROW(65100, 1, 1, LONG, FIELDBIT_CODEC, FIELD_FIXED, FIELD_NO_COUNT, "Row"),
    };
    // The count claims 2147483647 rows while the array has one, so the merge has to fail before it
    // walks the rows.
    EXPECT_FALSE(rk::codec::mergeFields(t.h, rows, 0x7FFFFFFF, "TIFFInitX", "Sample"));
    EXPECT_TRUE(messages.hasError("Merging Sample codec-specific tags failed", "TIFFInitX"))
        << messages.dump();
    messages.clear();
    // The same row goes in through the overload without a count, which also shows that the failed
    // merge left nothing behind to block a later one.
    EXPECT_TRUE(rk::codec::mergeFields(t.h, rows, "TIFFInitX", "Sample"));
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    const FieldInfo *found = TIFFFindFieldInfo(t.h, 65100, LONG);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Row");
    EXPECT_EQ(found->fieldBit, FIELDBIT_CODEC);
    EXPECT_EQ(found->okToChange, 0);
    EXPECT_EQ(found->passCount, 0);
}

// These hooks are compared by address and not called. Their different return values keep the
// bodies from being identical.
int setA(TIFFHandle *, uint32_t, va_list) { return 11; }
int getA(TIFFHandle *, uint32_t, va_list) { return 12; }
void printA(TIFFHandle *, FILE *, long) {}
int setB(TIFFHandle *, uint32_t, va_list) { return 21; }

TEST(CodecKit, ChainInstallsOnlyGivenHooksAndUnchainRestoresThem)
{
    OpenHandle t;
    TagMethods &tags = t.h->tagMethods;
    // This has to be a copy: tags is a reference to the live record and changes with each call
    // below.
    const TagMethods root = tags;
    TagMethods parentA{}, parentB{};
    const TagMethods a = {setA, getA, printA};
    // Only the set hook is given, so chaining b over a must replace setA and leave getA and printA
    // in place.
    const TagMethods b = {setB, nullptr, nullptr};
    rk::codec::chainTagMethods(t.h, a, &parentA);
    EXPECT_EQ(parentA.vsetfield, root.vsetfield);
    EXPECT_EQ(parentA.vgetfield, root.vgetfield);
    EXPECT_EQ(parentA.printdir, root.printdir);
    _TIFFChainTagMethods(t.h, &b, &parentB);
    EXPECT_EQ(tags.vsetfield, setB);
    EXPECT_EQ(tags.vgetfield, getA);
    EXPECT_EQ(tags.printdir, printA);
    // A client hook put in by hand after b stays where b never reached.
    tags.printdir = nullptr;
    // Only the slot that b filled is put back, from parentB. An unchain that restored all three
    // would bring printA back over the client's null.
    _TIFFUnchainTagMethods(t.h, &b, &parentB);
    EXPECT_EQ(tags.vsetfield, setA);
    EXPECT_EQ(tags.printdir, nullptr);
    // Hooks come off in the reverse order of chaining, because parentB holds a's hooks and parentA
    // holds the root's. Since a gave all three, printdir goes from null back to the root's value
    // here.
    rk::codec::unchainTagMethods(t.h, a, parentA);
    EXPECT_EQ(tags.vsetfield, root.vsetfield);
    EXPECT_EQ(tags.vgetfield, root.vgetfield);
    EXPECT_EQ(tags.printdir, root.printdir);
}

int countingDecode(TIFFHandle *, uint8_t *, int32_t, uint16_t) { return 7; }

TEST(CodecApi, MethodsInstallNonNullSlotsOnly)
{
    OpenHandle t;
    CodecMethods m = _TIFFCodecMethodsTemplate();
    EXPECT_EQ(m.size, sizeof(CodecMethods));
    EXPECT_EQ(m.version, uint32_t(RASTKIT_CODEC_INTERFACE));
    // The template leaves encodeRow null. An install that copied the whole record would wipe this
    // slot, which the comparison below would show.
    const CodecCodeMethod encodeBefore = t.h->encodeRow;
    m.decodeStrip = countingDecode;
    ASSERT_EQ(_TIFFSetCodecMethods(t.h, &m), 1);
    EXPECT_EQ(t.h->decodeStrip, countingDecode);
    EXPECT_EQ(t.h->encodeRow, encodeBefore);
    // Reading needs a stamped record too: the get call checks size and version just as the set
    // call does.
    CodecMethods read = _TIFFCodecMethodsTemplate();
    ASSERT_EQ(_TIFFGetCodecMethods(t.h, &read), 1);
    EXPECT_EQ(read.decodeStrip, countingDecode);
    EXPECT_EQ(read.encodeRow, encodeBefore);
    EXPECT_EQ(read.postDecode, t.h->postDecode);
    _TIFFSetDefaultCompressionState(t.h);
}

TEST(CodecApi, MismatchedRecordIsRefused)
{
    OpenHandle t;
    MessageCapture messages;
    CodecMethods m = _TIFFCodecMethodsTemplate();
    // One pointer short, as from a header with one slot fewer. The version still matches, so the
    // size alone must cause the refusal.
    m.size -= uint32_t(sizeof(void *));
    m.decodeStrip = countingDecode;
    EXPECT_EQ(_TIFFSetCodecMethods(t.h, &m), 0);
    EXPECT_NE(t.h->decodeStrip, countingDecode);
    // The record's own size and interface come first, then the library's. The literal 3 has to
    // follow RASTKIT_CODEC_INTERFACE when that is raised.
    const std::string expected = std::string(TIFFFileName(t.h)) + ": Codec method record of " +
        std::to_string(m.size) + " bytes, interface 3, does not match this library's (" +
        std::to_string(sizeof(CodecMethods)) +
        " bytes, interface 3); rebuild the codec against its rastkit_codec.h";
    EXPECT_TRUE(messages.hasError(expected, "_TIFFSetCodecMethods")) << messages.dump();
    m = _TIFFCodecMethodsTemplate();
    // Now the size is right and only the version differs, so either mismatch is enough on its own.
    m.version = 2;
    EXPECT_EQ(_TIFFGetCodecMethods(t.h, &m), 0);
    EXPECT_EQ(m.setupDecode, nullptr);
    EXPECT_EQ(messages.errors.size(), 2u);
    EXPECT_EQ(messages.errors.back().module, "_TIFFGetCodecMethods");
}

TEST(CodecApi, StateHidesThePredictorRecordInFront)
{
    OpenHandle t;
    ASSERT_EQ(t.h->codecState, nullptr);
    auto *mine = static_cast<uint8_t *>(_TIFFCreateCodecState(t.h, 24, "test", "Sample"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(_TIFFCodecState(t.h), mine);
    auto *block = static_cast<uint8_t *>(t.h->codecState);
    // The distance may exceed the record's size, because the codec's part is aligned up. A record
    // of 100 bytes with 16-byte alignment, for example, would put it at offset 112.
    EXPECT_GE(size_t(mine - block), sizeof(PredictorState));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mine) % alignof(max_align_t), 0u);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(mine[i], 0);
    // Takes the handle and not the codec's pointer: the allocation begins in front of mine, so
    // mine itself must not be passed to a free function.
    _TIFFFreeCodecState(t.h);
    EXPECT_EQ(t.h->codecState, nullptr);
    // Without a block the answer must be null, not null plus the offset of the hidden record.
    EXPECT_EQ(_TIFFCodecState(t.h), nullptr);
}

TEST(CodecApi, PredictorWithoutStateIsRefused)
{
    OpenHandle t;
    MessageCapture messages;
    ASSERT_EQ(t.h->codecState, nullptr);
    const TagMethods before = t.h->tagMethods;
    // The refusal has to come before the tag hooks are chained, since there is no record to keep
    // the parent hooks in.
    EXPECT_EQ(TIFFPredictorInit(t.h), 0);
    EXPECT_TRUE(messages.hasError(
        std::string(TIFFFileName(t.h)) + ": No codec state for the predictor", "TIFFPredictorInit"))
        << messages.dump();
    EXPECT_EQ(t.h->tagMethods.vsetfield, before.vsetfield);
    // Cleanup without a successful init is harmless and still returns 1.
    EXPECT_EQ(TIFFPredictorCleanup(t.h), 1);
}

TEST(CodecApi, CreateStateReportsUsually)
{
    OpenHandle t;
    MessageCapture messages;
    EXPECT_EQ(_TIFFCreateCodecState(t.h, -1, "TIFFInitZIP", "Deflate"), nullptr);
    // This size fits in 32 bits by itself, but the predictor record in front pushes the total past
    // INT32_MAX. The limit therefore has to hold for the sum.
    EXPECT_EQ(_TIFFCreateCodecState(t.h, INT32_MAX, "TIFFInitZIP", "Deflate"), nullptr);
    EXPECT_TRUE(messages.hasError(
        std::string(TIFFFileName(t.h)) + ": No space for Deflate state block", "TIFFInitZIP"))
        << messages.dump();
    // Both calls give the same text, so only the count proves that each of them reported.
    EXPECT_EQ(messages.errors.size(), 2u);
}

TEST(CodecApi, FieldBitsMarkTheDirectory)
{
    OpenHandle t;
    // Cleared first, so that the mark seen below can only come from _TIFFMarkFieldSet.
    t.h->flags &= ~HF_DIR_DIRTY;
    EXPECT_EQ(_TIFFFieldBitIsSet(t.h, FIELDBIT_CODEC + 3), 0);
    _TIFFMarkFieldSet(t.h, FIELDBIT_CODEC + 3);
    EXPECT_EQ(_TIFFFieldBitIsSet(t.h, FIELDBIT_CODEC + 3), 1);
    EXPECT_TRUE(t.h->flags & HF_DIR_DIRTY);
    // Bit numbers outside the range, -1 below it and FIELDBIT_LIMIT just past it, read as not set.
    EXPECT_EQ(_TIFFFieldBitIsSet(t.h, -1), 0);
    EXPECT_EQ(_TIFFFieldBitIsSet(t.h, FIELDBIT_LIMIT), 0);
    _TIFFMarkFieldSet(t.h, FIELDBIT_LIMIT);  // ignored
}

TEST(CodecApi, AdjustedFieldKeepsBitsAndDirtyMark)
{
    OpenHandle t;
    t.h->flags &= ~HF_DIR_DIRTY;
    ASSERT_FALSE(fieldIsSet(t.h, FIELDBIT_YCBCR_SUBSAMPLING));
    // The values 1 and 2 reach the directory, yet the field does not count as set, so TIFFGetField
    // below still returns 0.
    EXPECT_EQ(_TIFFAdjustField(t.h, TAG_YCBCR_SUBSAMPLING, 1, 2), 1);
    EXPECT_EQ(t.dir().ycbcrSubsampling[0], 1);
    EXPECT_EQ(t.dir().ycbcrSubsampling[1], 2);
    EXPECT_FALSE(fieldIsSet(t.h, FIELDBIT_YCBCR_SUBSAMPLING));
    EXPECT_FALSE(t.h->flags & HF_DIR_DIRTY);
    uint16_t h = 0, v = 0;
    EXPECT_EQ(TIFFGetField(t.h, TAG_YCBCR_SUBSAMPLING, &h, &v), 0);
    // The opposite start: a mark that was already there must survive, even when the value is
    // refused.
    t.h->flags |= HF_DIR_DIRTY;
    EXPECT_EQ(_TIFFAdjustField(t.h, TAG_ORIENTATION, 9), 0);  // refused as by TIFFSetField
    EXPECT_TRUE(t.h->flags & HF_DIR_DIRTY);
}

TEST(CodecApi, RawCursorAndBuffer)
{
    OpenHandle t;
    uint8_t bytes[16] = {};
    t.h->rawData = bytes;
    t.h->rawDataSize = 16;
    // Offset 5 plus 11 bytes left makes up the 16 of the buffer.
    _TIFFSetRawCursor(t.h, bytes + 5, 11);
    int32_t size = 0, count = 0;
    EXPECT_EQ(_TIFFRawBuffer(t.h, &size), bytes);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(_TIFFRawCursor(t.h, &count), bytes + 5);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(_TIFFRawCursor(t.h, nullptr), bytes + 5);
    // The array is declared after the handle and is gone before the handle is destroyed, so the
    // handle must not keep pointers into it.
    t.h->rawData = t.h->rawCursor = nullptr;
    t.h->rawDataSize = t.h->rawCount = 0;
}

TEST(CodecApi, OnlyCodecFlagsChange)
{
    OpenHandle t;
    const uint32_t others =
        t.h->flags & ~(HF_CODEC_READY | HF_NO_BITREVERSE | HF_UPSAMPLING | HF_NO_RAW_READ);
    // Asks for all 32 bits, of which only the four codec flags may be taken over.
    _TIFFSetCodecFlags(t.h, 0xFFFFFFFFu, 1);
    EXPECT_EQ(_TIFFGetCodecFlags(t.h),
              CODEC_FLAG_READY | CODEC_FLAG_NO_BITREVERSE | CODEC_FLAG_UPSAMPLING |
                  CODEC_FLAG_NO_RAW_READ);
    EXPECT_EQ(TIFFIsUpSampled(t.h), 1);
    _TIFFSetCodecFlags(t.h, CODEC_FLAG_UPSAMPLING | HF_TILED, 0);
    EXPECT_EQ(TIFFIsUpSampled(t.h), 0);
    // HF_UPSAMPLING is left out of this mask on purpose: the comparison then proves that it was
    // cleared, and that the HF_TILED passed above was ignored.
    EXPECT_EQ(t.h->flags & ~(HF_CODEC_READY | HF_NO_BITREVERSE | HF_NO_RAW_READ), others);
    _TIFFSetCodecFlags(t.h, 0xFFFFFFFFu, 0);
}

TEST(CodecApi, StatusCachedSizesAndMapping)
{
    OpenHandle t;
    // Different values for the two arguments, so that a swap of decode and encode would show.
    _TIFFSetCodecStatus(t.h, 1, 0);
    EXPECT_EQ(t.h->decodeStatus, 1);
    EXPECT_EQ(t.h->encodeStatus, 0);
    t.h->scanlineSize = 40;
    t.h->tileSize = 80;
    _TIFFResetCachedSizes(t.h);
    EXPECT_EQ(t.h->scanlineSize, -1);
    EXPECT_EQ(t.h->tileSize, -1);
    const uint8_t *base = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(_TIFFGetMappedFile(t.h, &base, &size), 0);  // a writable stream is not mapped
    t.h->dir.stripsPerImage = 5;
    EXPECT_EQ(_TIFFStripsPerImage(t.h), 5u);
    _TIFFSetCodecStatus(t.h, 1, 1);
}

}  // namespace
