// Getting directory values: presence, derived tags, the hook chain.
#include <gtest/gtest.h>

#include "support/messages.h"
#include "support/open_handle.h"

namespace {

TEST(FieldGet, OnlyPresentFieldsAreAnswered)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    uint16_t value = 0;
    // Compression is present on a fresh handle because the defaults set it. BitsPerSample has a
    // default value but no presence bit, so the plain get returns 0 for it.
    EXPECT_EQ(TIFFGetField(f.h, TAG_COMPRESSION, &value), 1);
    EXPECT_EQ(value, COMPRESSION_NONE);
    EXPECT_EQ(TIFFGetField(f.h, TAG_BITS_PER_SAMPLE, &value), 0);
    MessageCapture messages;
    // An unknown tag is refused silently on get, while setting one reports an error.
    EXPECT_EQ(TIFFGetField(f.h, 12345u, &value), 0);
    EXPECT_TRUE(messages.errors.empty());
}

TEST(FieldGet, DataTypeIsDerivedFromSampleFormat)
{
    // DataType has no storage of its own and is translated from SampleFormat. The last row expects
    // the caller's 77 back.
    const struct {
        int format;
        uint16_t dataType;
    } cases[] = {{SAMPLE_FORMAT_UINT, 2},
                 {SAMPLE_FORMAT_INT, 1},
                 {SAMPLE_FORMAT_IEEEFP, 3},
                 {SAMPLE_FORMAT_VOID, 0},
                 {SAMPLE_FORMAT_COMPLEX_INT, 77}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        OpenHandle f;
        ASSERT_NE(f.h, nullptr);
        TIFFSetField(f.h, TAG_SAMPLE_FORMAT, c.format);
        uint16_t dataType = 77;  // complex formats have no DataType: left alone
        // The call returns 1 even when it writes nothing, so callers should initialise the
        // variable first.
        EXPECT_EQ(TIFFGetField(f.h, TAG_DATA_TYPE, &dataType), 1);
        EXPECT_EQ(dataType, c.dataType);
    }
}

// The offsets are held in 64 bits; the classic getter hands out a 32-bit
// copy that stays put from one get to the next.
TEST(FieldGet, StripArraysAreHandedOutAsStored)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    uint64_t offsets[2] = {8, 108};
    // Lends a stack array to the directory and sets the presence bit by hand, because the setter
    // refuses strip offsets.
    f.dir().stripOffsets = offsets;
    f.dir().stripCount = 2;
    setFieldBit(f.h, FIELDBIT_STRIP_OFFSETS);
    uint32_t *strip = nullptr, *tile = nullptr;
    EXPECT_EQ(TIFFGetField(f.h, TAG_STRIP_OFFSETS, &strip), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_TILE_OFFSETS, &tile), 1);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip[0], 8u);
    EXPECT_EQ(strip[1], 108u);
    // Strip and tile offsets are one array under two tags, and both gets give the same 32-bit
    // copy.
    EXPECT_EQ(tile, strip);
    // 2^32 is one more than a uint32_t can hold; cut down it would read as offset 0, so the get
    // has to fail instead.
    offsets[1] = uint64_t(1) << 32;  // beyond the classic interface
    MessageCapture messages;
    EXPECT_EQ(TIFFGetField(f.h, TAG_STRIP_OFFSETS, &strip), 0);
    ASSERT_EQ(messages.errors.size(), 1u);
    EXPECT_NE(messages.errors[0].text.find("Value 4294967296 of \"StripOffsets\" does not fit"),
              std::string::npos)
        << messages.dump();
    // The array lives on this stack frame. It must be detached before the handle is closed, since
    // releasing a directory frees the arrays it holds.
    f.dir().stripOffsets = nullptr;
    f.dir().stripCount = 0;
}

// A codec-style hook owning one pseudo-tag and passing the rest on.
TagMethods parent;
uint16_t ownValue = 0;

// Takes FaxMode itself and forwards other tags with the va_list still unread, so the base setter
// finds its arguments in place. The base is not reached for FaxMode, so the dirty flag has to be
// raised here. The value is read as int because that is how a small integer travels through
// variadic arguments.
int ownSet(TIFFHandle *h, uint32_t tag, va_list ap)
{
    if (tag != TAG_FAX_MODE)
        return parent.vsetfield(h, tag, ap);
    ownValue = uint16_t(va_arg(ap, int));
    h->flags |= HF_DIR_DIRTY;
    return 1;
}

int ownGet(TIFFHandle *h, uint32_t tag, va_list ap)
{
    if (tag != TAG_FAX_MODE)
        return parent.vgetfield(h, tag, ap);
    *va_arg(ap, uint16_t *) = ownValue;
    return 1;
}

TEST(FieldGet, HooksChainToTheBaseAndAreResetWithTheDirectory)
{
    static const FieldInfo faxMode[] = {
        {TAG_FAX_MODE, 0, 0, LONG, FIELDBIT_CODEC, 0, 0, const_cast<char *>("FaxMode")}};
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // The record must be merged first: without it TIFFSetField would turn the tag away as unknown
    // before calling a hook.
    ASSERT_EQ(_TIFFMergeFieldInfo(f.h, faxMode, 1), 1);
    // Saved before the hooks are replaced. Taken afterwards, parent would point at ownSet and
    // ownGet, and forwarding would recurse without end.
    parent = f.h->tagMethods;
    f.h->tagMethods.vsetfield = ownSet;
    f.h->tagMethods.vgetfield = ownGet;

    ASSERT_EQ(TIFFSetField(f.h, TAG_FAX_MODE, 5), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_IMAGE_WIDTH, 640u), 1);
    uint16_t mode = 0;
    uint32_t width = 0;
    // Pseudo-tags are answered by the hook without a presence bit.
    EXPECT_EQ(TIFFGetField(f.h, TAG_FAX_MODE, &mode), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_IMAGE_WIDTH, &width), 1);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(width, 640u);

    TIFFDefaultDirectory(f.h);
    // The reset puts the base methods back, so a codec or client has to install its hooks again
    // for each new directory.
    EXPECT_EQ(f.h->tagMethods.vsetfield, _TIFFVSetField);
    EXPECT_EQ(f.h->tagMethods.vgetfield, _TIFFVGetField);
    EXPECT_EQ(f.h->tagMethods.printdir, nullptr);
}

}  // namespace
