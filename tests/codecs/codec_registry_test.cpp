// The codec registry: the built-in table, client registrations overriding
// it, the configured test and listing, selecting a codec for a handle, the
// default slots and their messages, and NotConfigured.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/blank_handle.h"
#include "support/messages.h"

namespace {

const char *const kFile = BlankHandle::kName;

std::vector<std::string> configuredNames()
{
    // The list is one allocated array ended by a row with a null name, and the caller frees it.
    // The names are copied into strings before that.
    CodecEntry *list = TIFFGetConfiguredCODECs();
    std::vector<std::string> names;
    EXPECT_NE(list, nullptr);
    if (list == nullptr)
        return names;
    const CodecEntry *e = list;
    // Declared outside the loop, so that e stops on the end row and the two checks after it can
    // read that row.
    for (; e->name != nullptr; e++)
        names.push_back(e->name);
    EXPECT_EQ(e->scheme, 0);
    EXPECT_EQ(e->init, nullptr);
    _TIFFfree(list);
    return names;
}

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &n : names)
        if (n == name)
            return true;
    return false;
}

// Written by recordingInit and read by the slot test below. The start value -1 is no scheme
// number.
int lastInitScheme = -1;
int recordingInit(TIFFHandle *, int scheme)
{
    lastInitScheme = scheme;
    return 1;
}
// Lets a test see whether the result of an init function is passed on.
int failingInit(TIFFHandle *, int) { return 0; }

TEST(CodecRegistry, BuiltinTableInOrder)
{
    struct Row {
        const char *name;
        uint16_t scheme;
        CodecInitMethod init;
    };
    // The order counts, since tests below address the table by index: PackBits is row 2 and JPEG
    // is row 5.
    const Row expected[] = {
        {"None", 1, TIFFInitDumpMode},
        {"LZW", 5, TIFFInitLZW},
        {"PackBits", 32773, TIFFInitPackBits},
        {"ThunderScan", 32809, TIFFInitThunderScan},
        {"NeXT", 32766, TIFFInitNeXT},
        {"JPEG", 7, NotConfigured},
        {"Old-style JPEG", 6, NotConfigured},
        {"CCITT RLE", 2, TIFFInitCCITTRLE},
        {"CCITT RLE/W", 32771, TIFFInitCCITTRLEW},
        {"CCITT Group 3", 3, TIFFInitCCITTFax3},
        {"CCITT Group 4", 4, TIFFInitCCITTFax4},
        {"ISO JBIG", 34661, NotConfigured},
        {"Deflate", 32946, NotConfigured},
        {"AdobeDeflate", 8, NotConfigured},
        {"PixarLog", 32909, NotConfigured},
        {"OrloLog", 34676, TIFFInitOrloLog},
        {"OrloLog24", 34677, TIFFInitOrloLog},
    };
    size_t i = 0;
    for (; _TIFFBuiltinCODECS[i].name != nullptr; i++) {
        // Stops before expected is read past its end, should the table have more rows. The check
        // after the loop catches a table with fewer.
        ASSERT_LT(i, std::size(expected));
        EXPECT_STREQ(_TIFFBuiltinCODECS[i].name, expected[i].name);
        EXPECT_EQ(_TIFFBuiltinCODECS[i].scheme, expected[i].scheme) << expected[i].name;
        EXPECT_EQ(_TIFFBuiltinCODECS[i].init, expected[i].init) << expected[i].name;
        // The lookup returns the table's own row, not a copy. This holds only while no client
        // registration overrides the scheme, so each test has to remove what it registers.
        EXPECT_EQ(TIFFFindCODEC(expected[i].scheme), &_TIFFBuiltinCODECS[i]);
    }
    EXPECT_EQ(i, std::size(expected));
    EXPECT_EQ(TIFFFindCODEC(99), nullptr);
}

TEST(CodecRegistry, ConfiguredTestAndListing)
{
    for (uint16_t scheme : {1, 32773})
        EXPECT_EQ(TIFFIsCODECConfigured(scheme), 1) << scheme;
    // Six schemes whose built-in row has NotConfigured as its init function, and 99, which has no
    // row at all. Both cases answer 0.
    for (uint16_t scheme : {7, 6, 34661, 32946, 8, 32909, 99})
        EXPECT_EQ(TIFFIsCODECConfigured(scheme), 0) << scheme;

    std::vector<std::string> names = configuredNames();
    // Calling front() on an empty vector is undefined, so the test stops here if the listing
    // failed.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "None");
    EXPECT_TRUE(contains(names, "PackBits"));
    for (const char *known :
         {"JPEG", "Old-style JPEG", "ISO JBIG", "Deflate", "AdobeDeflate", "PixarLog"})
        EXPECT_FALSE(contains(names, known)) << known;
}

TEST(CodecRegistry, RegistrationOverridesAndUnregisters)
{
    // An array and not a literal, because the test overwrites it after registering.
    char name[] = "Client JPEG";
    CodecEntry *first = TIFFRegisterCODEC(7, name, recordingInit);
    ASSERT_NE(first, nullptr);
    name[0] = 'X';  // the registry keeps its own copy
    EXPECT_STREQ(first->name, "Client JPEG");
    EXPECT_EQ(TIFFFindCODEC(7), first);
    EXPECT_EQ(TIFFIsCODECConfigured(7), 1);

    // The newest registration wins and is listed first; the built-in row of
    // the same scheme now resolves to it and is listed as well.
    CodecEntry *second = TIFFRegisterCODEC(7, "Newer JPEG", recordingInit);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TIFFFindCODEC(7), second);
    std::vector<std::string> names = configuredNames();
    // Guards the three index accesses below.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Newer JPEG");
    EXPECT_EQ(names[1], "Client JPEG");
    EXPECT_EQ(names[2], "None");
    EXPECT_TRUE(contains(names, "JPEG"));

    // Removing the newest entry uncovers the older one, and removing that uncovers the built-in
    // row again.
    TIFFUnRegisterCODEC(second);
    EXPECT_EQ(TIFFFindCODEC(7), first);
    TIFFUnRegisterCODEC(first);
    EXPECT_EQ(TIFFFindCODEC(7), &_TIFFBuiltinCODECS[5]);
    EXPECT_EQ(TIFFIsCODECConfigured(7), 0);
    names = configuredNames();
    EXPECT_EQ(names.front(), "None");
    EXPECT_FALSE(contains(names, "JPEG"));
}

TEST(CodecRegistry, UnregisteringAnUnknownEntryChangesNothing)
{
    // A real registration is present, so the failed removal below has something it could wrongly
    // take out.
    CodecEntry *mine = TIFFRegisterCODEC(40000, "Mine", recordingInit);
    ASSERT_NE(mine, nullptr);
    MessageCapture messages;
    // Built-in rows are const and were not registered. The cast only satisfies the parameter type,
    // and the call must neither change nor release the row.
    TIFFUnRegisterCODEC(const_cast<CodecEntry *>(TIFFFindCODEC(32773)));
    EXPECT_TRUE(messages.hasError("Cannot remove compression scheme PackBits; not registered",
                                  "TIFFUnRegisterCODEC"))
        << messages.dump();
    EXPECT_EQ(TIFFFindCODEC(40000), mine);
    EXPECT_EQ(TIFFFindCODEC(32773), &_TIFFBuiltinCODECS[2]);
    TIFFUnRegisterCODEC(mine);
    EXPECT_EQ(TIFFFindCODEC(40000), nullptr);
}

TEST(CodecRegistry, SelectingASchemeResetsTheSlotsFirst)
{
    BlankHandle h;
    // Spoiled beforehand, so that the checks below pass only if selecting a scheme really writes
    // these fields.
    h->decodeRow = h->decodeStrip = nullptr;
    h->seekRow = nullptr;
    h->decodeStatus = h->encodeStatus = 0;
    // The first two belong to the codec and must be cleared. HF_TILED does not and must survive.
    h->flags |= HF_NO_BITREVERSE | HF_NO_RAW_READ | HF_TILED;
    // Only its address matters, as a pointer that can be recognised afterwards.
    int state = 0;
    h->codecState = &state;
    h->postDecode = _TIFFSwab16BitData;

    // No codec answers to 99, so no init function runs over the slots and the plain defaults can
    // be seen.
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 99), 1);  // unknown: accepted
    EXPECT_EQ(h->decodeRow, _TIFFNoRowDecode);
    EXPECT_EQ(h->decodeStrip, _TIFFNoStripDecode);
    EXPECT_EQ(h->decodeTile, _TIFFNoTileDecode);
    EXPECT_EQ(h->encodeRow, _TIFFNoRowEncode);
    EXPECT_EQ(h->encodeStrip, _TIFFNoStripEncode);
    EXPECT_EQ(h->encodeTile, _TIFFNoTileEncode);
    EXPECT_EQ(h->setupDecode, _TIFFtrue);
    EXPECT_EQ(h->setupEncode, _TIFFtrue);
    EXPECT_EQ(h->postEncode, _TIFFtrue);
    EXPECT_EQ(h->preDecode, _TIFFNoPreCode);
    EXPECT_EQ(h->preEncode, _TIFFNoPreCode);
    EXPECT_EQ(h->closeCodec, _TIFFvoid);
    EXPECT_EQ(h->cleanupCodec, _TIFFvoid);
    EXPECT_EQ(h->seekRow, _TIFFNoSeek);
    EXPECT_EQ(h->defaultStripSize, _TIFFDefaultStripSize);
    EXPECT_EQ(h->defaultTileSize, _TIFFDefaultTileSize);
    EXPECT_EQ(h->decodeStatus, 1);
    EXPECT_EQ(h->encodeStatus, 1);
    EXPECT_EQ(h->flags & (HF_NO_BITREVERSE | HF_NO_RAW_READ), 0u);
    EXPECT_NE(h->flags & HF_TILED, 0u);
    // postDecode belongs to the directory and codecState to the codec.
    EXPECT_EQ(h->postDecode, _TIFFSwab16BitData);
    EXPECT_EQ(h->codecState, &state);
    // The pointer leads to a local int, so it is taken out before real codecs are selected and
    // before that int goes out of scope.
    h->codecState = nullptr;

    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 32773), 1);
    EXPECT_NE(h->decodeStrip, _TIFFNoStripDecode);
    EXPECT_EQ(h->seekRow, _TIFFNoSeek);  // PackBits cannot skip rows
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 1), 1);
    // The selection before this one left _TIFFNoSeek in the slot, so scheme 1 must have installed
    // a seek function of its own.
    EXPECT_NE(h->seekRow, _TIFFNoSeek);

    // A client codec for a built-in scheme is the one initialised; its
    // result is the result, and it receives the scheme.
    CodecEntry *client = TIFFRegisterCODEC(5, "Client LZW", failingInit);
    // Even an unknown scheme gives 1, so the 0 can only be failingInit's result.
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 5), 0);
    TIFFUnRegisterCODEC(client);
    client = TIFFRegisterCODEC(40001, "Recorder", recordingInit);
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 40001), 1);
    // The number lies above 32767. Passed through a signed 16-bit type it would arrive as 40001 -
    // 65536 = -25535.
    EXPECT_EQ(lastInitScheme, 40001);
    TIFFUnRegisterCODEC(client);
}

TEST(CodecDefaults, NotImplementedMessagesNameTheCodecOrTheScheme)
{
    using Method = int (*)(TIFFHandle *, uint8_t *, int32_t, uint16_t);
    struct {
        Method method;
        const char *word, *direction;
    } cases[] = {
        {_TIFFNoRowDecode, "scanline", "decoding"}, {_TIFFNoStripDecode, "strip", "decoding"},
        {_TIFFNoTileDecode, "tile", "decoding"},    {_TIFFNoRowEncode, "scanline", "encoding"},
        {_TIFFNoStripEncode, "strip", "encoding"},  {_TIFFNoTileEncode, "tile", "encoding"},
    };
    for (const auto &c : cases) {
        BlankHandle h;
        uint8_t buffer[4];
        MessageCapture messages;
        // Written straight into the directory, where the message gets its scheme from. No codec is
        // selected, and the default methods are called directly.
        h.dir().compression = 99;
        EXPECT_EQ(c.method(h.get(), buffer, 4, 0), -1);
        // For the second case this gives "strip decoding is not implemented". Only the words in
        // front of it depend on whether the scheme resolves to a codec.
        std::string tail = std::string(c.word) + " " + c.direction + " is not implemented";
        EXPECT_TRUE(messages.hasError("Compression scheme 99 " + tail, kFile)) << messages.dump();
        h.dir().compression = COMPRESSION_PACKBITS;
        EXPECT_EQ(c.method(h.get(), buffer, 4, 0), -1);
        EXPECT_TRUE(messages.hasError("PackBits " + tail, kFile)) << messages.dump();
    }

    BlankHandle h;
    MessageCapture messages;
    // The seek default reports failure as 0, unlike the decode and encode defaults above, which
    // return -1.
    EXPECT_EQ(_TIFFNoSeek(h.get(), 3), 0);
    EXPECT_TRUE(messages.hasError("Compression algorithm does not support random access", kFile));
}

TEST(CodecDefaults, NotConfiguredFailsSetupEveryTime)
{
    BlankHandle h;
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), COMPRESSION_JPEG), 1);  // tags stay readable
    // Set by hand, because the setup message looks the codec's name up from this field.
    h.dir().compression = COMPRESSION_JPEG;
    EXPECT_EQ(h->decodeStatus, 0);
    EXPECT_EQ(h->encodeStatus, 0);
    MessageCapture messages;
    EXPECT_EQ(h->setupDecode(h.get()), 0);
    EXPECT_EQ(h->setupEncode(h.get()), 0);
    // Decode setup is called a second time to show that the failure is not used up by the first
    // call. Three calls give three errors.
    EXPECT_EQ(h->setupDecode(h.get()), 0);
    EXPECT_EQ(messages.errors.size(), 3u);
    EXPECT_TRUE(messages.hasError("JPEG compression support is not configured", kFile));

    // A scheme that no longer resolves is named by its number.
    CodecEntry *entry = TIFFRegisterCODEC(40002, "Gone", NotConfigured);
    // A registered entry still counts as not configured when its init function is NotConfigured.
    EXPECT_EQ(TIFFIsCODECConfigured(40002), 0);
    EXPECT_EQ(TIFFSetCompressionScheme(h.get(), 40002), 1);
    // Removed only after the selection: the handle keeps the slots it was given, so setupDecode
    // still fails as before, but the lookup of 40002 no longer finds a name.
    TIFFUnRegisterCODEC(entry);
    h.dir().compression = 40002;
    messages.clear();
    EXPECT_EQ(h->setupDecode(h.get()), 0);
    EXPECT_TRUE(messages.hasError("40002 compression support is not configured", kFile))
        << messages.dump();
}

}  // namespace
