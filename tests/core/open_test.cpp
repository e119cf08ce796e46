// The generic open and close: mode strings and letters, header checks and
// refusals, new-file headers, mapping, release, and the accessors.
#include <gtest/gtest.h>

#include <vector>

#include "core/handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives TIFFClientOpen over in-memory streams and compares the handle, the stream's bytes, the
// messages and the call counts with tables of expected values. Many tests add the letter h, which
// ends the open after the header; a full read open of this header returns null without a message,
// because its directory offset is 0. The call counts show who releases what: TIFFClose runs the
// stream's close procedure, while TIFFCleanup and failed opens do not.
const char kLittleHeader[] = "49 49 2a 00 00 00 00 00";
// Names a first directory at offset 8. The tests expect this header to be byte-swapped, which is
// what a little-endian host sees.
const char kBigHeader[] = "4d 4d 00 2a 00 00 00 08";

TEST(GetMode, MapsFirstLetterToOpenFlags)
{
    struct Case {
        const char *mode;
        int flags;
    };
    // A plus sign counts only directly after the r: "r+" opens for reading and writing, but "rb+"
    // stays read-only. After w or a, the further letters listed here change nothing.
    const Case cases[] = {
        {"r", O_RDONLY},
        {"r+", O_RDWR},
        {"rb+", O_RDONLY},
        {"w", O_RDWR | O_CREAT | O_TRUNC},
        {"wb", O_RDWR | O_CREAT | O_TRUNC},
        {"a", O_RDWR | O_CREAT},
        {"a+", O_RDWR | O_CREAT},
    };
    MessageCapture messages;
    for (const Case &c : cases)
        EXPECT_EQ(_TIFFgetMode(c.mode, "Mod"), c.flags) << c.mode;
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
}

TEST(GetMode, BadFirstLetterIsReportedUnderTheGivenModule)
{
    // Only the first character decides: upper case is not accepted, a plus sign cannot lead, and
    // an empty string has no letter at all.
    for (const char *mode : {"x", "", "+r", "R"}) {
        MessageCapture messages;
        EXPECT_EQ(_TIFFgetMode(mode, "Mod"), -1);
        EXPECT_TRUE(messages.hasError(std::string("\"") + mode + "\": Bad mode", "Mod"))
            << messages.dump();

        // The same mode given to the full open is refused with the same text, but under the
        // opener's own module name.
        MemStream stream(hexBytes(kLittleHeader));
        messages.clear();
        EXPECT_EQ(stream.open(mode), nullptr);
        EXPECT_TRUE(messages.hasError(std::string("\"") + mode + "\": Bad mode", "TIFFClientOpen"))
            << messages.dump();
        EXPECT_EQ(stream.pos, 0u);  // nothing was read
    }
}

TEST(ClientOpen, RefusesMissingClientProcedures)
{
    MemStream stream(hexBytes(kLittleHeader));
    // This handle serves only to supply the stream's five procedures. TIFFCleanup then releases it
    // without closing the stream, which the loop below still needs.
    TIFFHandle *model = stream.open("rh");
    ASSERT_NE(model, nullptr);
    // Kept as untyped pointers so that one loop can blank out any of them. The order must match
    // the arguments of the TIFFClientOpen call below, where each is cast back to its own type.
    void *procs[5] = {reinterpret_cast<void *>(TIFFGetReadProc(model)),
                      reinterpret_cast<void *>(TIFFGetWriteProc(model)),
                      reinterpret_cast<void *>(TIFFGetSeekProc(model)),
                      reinterpret_cast<void *>(TIFFGetCloseProc(model)),
                      reinterpret_cast<void *>(TIFFGetSizeProc(model))};
    TIFFCleanup(model);
    for (int missing = 0; missing < 5; missing++) {
        void *p[5];
        for (int i = 0; i < 5; i++)
            p[i] = i == missing ? nullptr : procs[i];
        MessageCapture messages;
        stream.pos = 0;
        // The two mapping procedures are null in every round and that is allowed, so a refusal can
        // only come from the one blanked among the other five.
        TIFFHandle *h =
            TIFFClientOpen("mem.tif", "rh", &stream, ReadProc(p[0]), WriteProc(p[1]),
                           SeekProc(p[2]), CloseProc(p[3]), SizeProc(p[4]), nullptr, nullptr);
        EXPECT_EQ(h, nullptr);
        EXPECT_TRUE(
            messages.hasError("One of the client procedures is NULL pointer.", "TIFFClientOpen"))
            << messages.dump();
    }
}

// Flags that the mode letters control, read back from header-only opens.
TEST(ClientOpen, ModeLettersSetFlagsInOrder)
{
    // HF_BITORDER covers the low two bits, which hold 1 or 2 in the table. The value 1 is the one
    // for which TIFFIsMSB2LSB answers 1.
    const uint32_t watched =
        HF_BITORDER | HF_MEMMAPPED | HF_CHOP_STRIPS | HF_BYTESWAP | HF_HEADER_ONLY;
    struct Case {
        const char *mode;
        const char *header;
        uint32_t flags;
        int openMode;
    };
    const uint32_t H = HF_HEADER_ONLY, MAP = HF_MEMMAPPED, CHOP = HF_CHOP_STRIPS,
                   SWAP = HF_BYTESWAP;
    // Letters take effect from left to right and a later one wins: in "rLBh" the L sets 2 and the
    // B then sets 1, and in "rmMh" the M allows mapping again after the m forbade it.
    const Case cases[] = {
        {"rh", kLittleHeader, 1 | MAP | CHOP | H, O_RDONLY},
        {"rLh", kLittleHeader, 2 | MAP | CHOP | H, O_RDONLY},
        {"rHh", kLittleHeader, 2 | MAP | CHOP | H, O_RDONLY},
        {"rLBh", kLittleHeader, 1 | MAP | CHOP | H, O_RDONLY},
        {"rmh", kLittleHeader, 1 | CHOP | H, O_RDONLY},
        {"rmMh", kLittleHeader, 1 | MAP | CHOP | H, O_RDONLY},
        {"rch", kLittleHeader, 1 | MAP | H, O_RDONLY},
        {"rcCh", kLittleHeader, 1 | MAP | CHOP | H, O_RDONLY},
        {"rbh", kLittleHeader, 1 | MAP | CHOP | H, O_RDONLY},  // 'b' needs a creating mode
        {"r+h", kLittleHeader, 1 | CHOP | H, O_RDWR},
        {"r+Mch", kLittleHeader, 1 | CHOP | H, O_RDWR},  // M and c only on read-only opens
        {"ah", kLittleHeader, 1 | H, O_RDWR},
        {"abh", kLittleHeader, 1 | H, O_RDWR},  // the header's byte order decides
        {"ah", kBigHeader, 1 | SWAP | H, O_RDWR},
        {"rh", kBigHeader, 1 | MAP | CHOP | SWAP | H, O_RDONLY},
    };
    for (const Case &c : cases) {
        MemStream stream(hexBytes(c.header));
        MessageCapture messages;
        TIFFHandle *h = stream.open(c.mode);
        ASSERT_NE(h, nullptr) << c.mode << "\n" << messages.dump();
        // Masked, because the open sets other flags too, such as HF_OWN_RAWBUF, which this table
        // does not cover.
        EXPECT_EQ(h->flags & watched, c.flags) << c.mode;
        EXPECT_EQ(TIFFGetMode(h), c.openMode) << c.mode;
        EXPECT_EQ(TIFFIsMSB2LSB(h), int(c.flags & 1)) << c.mode;
        EXPECT_EQ(stream.mapCalls, 0) << "a header-only open maps nothing: " << c.mode;
        TIFFClose(h);
    }
}

TEST(ClientOpen, HeaderOnlyOpenLeavesTheHandleUnpositioned)
{
    MemStream stream(hexBytes(kBigHeader));
    TIFFHandle *h = stream.open("rh", "pic.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsByteSwapped(h), 1);
    EXPECT_EQ(TIFFIsBigEndian(h), 1);
    EXPECT_EQ(h->header.version, 42);
    EXPECT_EQ(h->header.firstDirOffset, 8u);  // held in host order
    // The type tables follow the byte order of the file: big-endian files get bigTypeshift, while
    // little-endian and MDI files get litTypeshift.
    EXPECT_EQ(h->typeShift, bigTypeshift);
    EXPECT_EQ(h->typeMask, typemask);
    EXPECT_EQ(h->nextDirOffset, 0u);
    // All bits set stands for no current directory, row or strip yet, while the tile index starts
    // at 0. Once a read open has loaded the first directory, its number is 0.
    EXPECT_EQ(TIFFCurrentDirectory(h), 0xFFFF);
    EXPECT_EQ(TIFFCurrentRow(h), 0xFFFFFFFFu);
    EXPECT_EQ(TIFFCurrentStrip(h), 0xFFFFFFFFu);
    EXPECT_EQ(TIFFCurrentTile(h), 0u);
    EXPECT_TRUE(h->flags & HF_OWN_RAWBUF);
    EXPECT_STREQ(TIFFFileName(h), "pic.tif");
    TIFFCleanup(h);
    EXPECT_EQ(stream.closeCalls, 0);
}

TEST(ClientOpen, MdiAndLittleEndianHeadersAreNotSwapped)
{
    // Both magics announce little-endian data, so the bytes 10 00 00 00 must be read as offset 16.
    for (const char *header : {"45 50 2a 00 10 00 00 00", "49 49 2a 00 10 00 00 00"}) {
        MemStream stream(hexBytes(header));
        TIFFHandle *h = stream.open("rh");
        ASSERT_NE(h, nullptr) << header;
        EXPECT_EQ(TIFFIsByteSwapped(h), 0);
        EXPECT_EQ(TIFFIsBigEndian(h), 0);
        EXPECT_EQ(h->header.firstDirOffset, 16u);
        EXPECT_EQ(h->typeShift, litTypeshift);
        TIFFClose(h);
        EXPECT_EQ(stream.closeCalls, 1);
    }
}

TEST(ClientOpen, BadHeadersAreRefused)
{
    struct Case {
        const char *bytes;
        const char *mode;
        const char *text;
    };
    // The numbers in the messages are values after byte ordering. Bytes 58 59 read as 0x5958,
    // which is 22872. After the big-endian mark 4d 4d, bytes 2a 00 read as 0x2a00, which is 10752
    // and not the expected 42.
    const Case cases[] = {
        {"", "r", "Cannot read TIFF header"},
        {"49 49 2a 00", "rh", "Cannot read TIFF header"},
        {"58 59 2a 00 08 00 00 00", "r", "Not a TIFF or MDI file, bad magic number 22872 (0x5958)"},
        {"49 49 2b 00 08 00 00 00", "r",
         "This is a BigTIFF file.  This format not supported\nby this version of vellum."},
        {"4d 4d 00 2b 00 00 00 08", "r+",
         "This is a BigTIFF file.  This format not supported\nby this version of vellum."},
        {"49 49 29 00 08 00 00 00", "rh", "Not a TIFF file, bad version number 41 (0x29)"},
        {"4d 4d 2a 00 00 00 00 08", "a", "Not a TIFF file, bad version number 10752 (0x2a00)"},
    };
    for (const Case &c : cases) {
        MemStream stream(hexBytes(c.bytes));
        MessageCapture messages;
        EXPECT_EQ(stream.open(c.mode, "bad.tif"), nullptr) << c.bytes;
        EXPECT_TRUE(messages.hasError(c.text, "bad.tif")) << c.bytes << "\n" << messages.dump();
        EXPECT_EQ(messages.errors.size(), 1u) << messages.dump();
        EXPECT_EQ(stream.bytes, hexBytes(c.bytes)) << "a refused open writes nothing";
        EXPECT_EQ(stream.closeCalls, 0);
    }
}

TEST(ClientOpen, NewFilesGetAHeaderInTheRequestedByteOrder)
{
    struct Case {
        const char *mode;
        const char *existing;
        const char *header;
    };
    // An empty stream becomes a new file under "r+" and "a", whereas plain "r" refuses it as an
    // unreadable header. In the "wl" row the eight header bytes overwrite the start in place and
    // the ninth byte survives, so TIFFClientOpen itself does not truncate.
    const Case cases[] = {
        {"w", "", "49 49 2a 00 00 00 00 00"},
        {"wb", "", "4d 4d 00 2a 00 00 00 00"},
        {"wl", "ff ff ff ff ff ff ff ff ff", "49 49 2a 00 00 00 00 00 ff"},  // never read
        {"r+", "", "49 49 2a 00 00 00 00 00"},
        {"a", "", "49 49 2a 00 00 00 00 00"},
        {"ab", "", "4d 4d 00 2a 00 00 00 00"},
    };
    for (const Case &c : cases) {
        MemStream stream(hexBytes(c.existing));
        MessageCapture messages;
        TIFFHandle *h = stream.open(c.mode);
        // Compared before the close, because the header must already be written when the open
        // returns.
        EXPECT_EQ(stream.bytes, hexBytes(c.header)) << c.mode;
        if (h)
            TIFFClose(h);
    }
}

TEST(ClientOpen, HeaderWriteFailureIsReported)
{
    MemStream stream;
    // Less than the 8 bytes of a header, so the header cannot be written completely.
    stream.writeLimit = 4;
    MessageCapture messages;
    EXPECT_EQ(stream.open("w", "new.tif"), nullptr);
    EXPECT_TRUE(messages.hasError("Error writing TIFF header", "new.tif")) << messages.dump();
    EXPECT_EQ(stream.closeCalls, 0);
}

// Waits on the directory defaults (TIFFDefaultDirectory).
TEST(ClientOpen, NewFileOpensReturnAnEmptyDefaultDirectory)
{
    struct Case {
        const char *mode;
        bool big;
    };
    for (const Case &c : {Case{"w", false}, Case{"wb", true}, Case{"r+", false}, Case{"a", false},
                          Case{"ab", true}}) {
        MemStream stream;
        MessageCapture messages;
        TIFFHandle *h = stream.open(c.mode);
        ASSERT_NE(h, nullptr) << c.mode << "\n" << messages.dump();
        // The new directory exists only in memory, so the number still has the value for no
        // directory.
        EXPECT_EQ(TIFFCurrentDirectory(h), 0xFFFF);
        EXPECT_EQ(TIFFIsBigEndian(h), c.big ? 1 : 0);
        EXPECT_EQ(TIFFIsByteSwapped(h), c.big ? 1 : 0);
        EXPECT_EQ(h->header.version, 42);  // host order, like a header that was read
        EXPECT_EQ(h->typeShift, c.big ? bigTypeshift : litTypeshift);
        EXPECT_EQ(TIFFGetMode(h), O_RDWR);
        TIFFCleanup(h);
    }
}

// Map and unmap procedures that count their calls over a MemStream.
struct MapCounter {
    // Static, because the library takes plain function pointers and the client data argument is
    // already used for the MemStream. openCounting resets them all before each counted open.
    static int maps, unmaps;
    static void *lastBase;
    static bool succeed;
    // Hands out the stream's own buffer and not a copy, so the stream must not grow while it is
    // mapped: a vector may move its storage. On failure the outputs are left untouched.
    static int map(void *cd, void **base, uint32_t *size)
    {
        maps++;
        if (!succeed)
            return 0;
        MemStream *s = static_cast<MemStream *>(cd);
        *base = s->bytes.data();
        *size = uint32_t(s->bytes.size());
        return 1;
    }
    static void unmap(void *, void *base, uint32_t) { unmaps++, lastBase = base; }
};
int MapCounter::maps, MapCounter::unmaps;
void *MapCounter::lastBase;
bool MapCounter::succeed;

// Borrows the procedures from a header-only handle, rewinds the stream and opens it again with the
// counting map and unmap. The stream must hold a valid header, since both opens read it. The
// result is null when the second open fails.
TIFFHandle *openCounting(MemStream &stream, const char *mode, bool mapSucceeds)
{
    MapCounter::maps = MapCounter::unmaps = 0;
    MapCounter::lastBase = nullptr;
    MapCounter::succeed = mapSucceeds;
    TIFFHandle *model = stream.open("rh");
    ReadProc r = TIFFGetReadProc(model);
    WriteProc w = TIFFGetWriteProc(model);
    SeekProc s = TIFFGetSeekProc(model);
    CloseProc c = TIFFGetCloseProc(model);
    SizeProc z = TIFFGetSizeProc(model);
    TIFFCleanup(model);
    stream.pos = 0;
    return TIFFClientOpen("mem.tif", mode, &stream, r, w, s, c, z, MapCounter::map,
                          MapCounter::unmap);
}

// A header whose first-directory offset is 0 makes the read fail silently;
// the open still maps first (read-only only) and releases the mapping.
TEST(ClientOpen, ReadOpensMapOnlyWhenReadOnlyAndUnmapOnFailure)
{
    struct Case {
        const char *mode;
        bool mapSucceeds;
        int maps, unmaps;
    };
    // Mapping is tried once for a read-only mode unless m forbids it, and not at all for "r+",
    // even with M. A map call that fails leaves nothing to release, hence one map and no unmap in
    // the third row.
    const Case cases[] = {
        {"r", true, 1, 1},  {"rM", true, 1, 1}, {"r", false, 1, 0},
        {"rm", true, 0, 0}, {"r+", true, 0, 0}, {"r+M", true, 0, 0},
    };
    for (const Case &c : cases) {
        MemStream stream(hexBytes(kLittleHeader));
        MessageCapture messages;
        EXPECT_EQ(openCounting(stream, c.mode, c.mapSucceeds), nullptr) << c.mode;
        EXPECT_TRUE(messages.errors.empty()) << c.mode << "\n" << messages.dump();
        EXPECT_EQ(MapCounter::maps, c.maps) << c.mode;
        EXPECT_EQ(MapCounter::unmaps, c.unmaps) << c.mode;
        if (c.unmaps) {
            // The address that the map procedure returned must come back unchanged to the unmap
            // procedure.
            EXPECT_EQ(MapCounter::lastBase, stream.bytes.data());
        }
        EXPECT_EQ(stream.closeCalls, 0);
    }
}

TEST(ClientOpen, NeverMappedHandleIsNotUnmapped)
{
    MemStream stream(hexBytes(kLittleHeader));
    TIFFHandle *h = openCounting(stream, "rh", true);
    ASSERT_NE(h, nullptr);
    // The flag only says that mapping is allowed. No mapping exists after a header-only open, so a
    // close that went by the flag alone would unmap an address it never received.
    EXPECT_TRUE(h->flags & HF_MEMMAPPED);
    TIFFClose(h);
    EXPECT_EQ(MapCounter::maps, 0);
    EXPECT_EQ(MapCounter::unmaps, 0);
}

TEST(ClientOpen, BuiltInMapProceduresServeWhenNoneAreGiven)
{
    MemStream stream(hexBytes(kLittleHeader));
    TIFFHandle *model = stream.open("rh");
    ASSERT_NE(model, nullptr);
    stream.pos = 0;
    // Null mapping procedures are replaced by built-in ones, so the getters below must not return
    // null.
    TIFFHandle *h = TIFFClientOpen(
        "m", "rh", &stream, TIFFGetReadProc(model), TIFFGetWriteProc(model), TIFFGetSeekProc(model),
        TIFFGetCloseProc(model), TIFFGetSizeProc(model), nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    MapFileProc map = TIFFGetMapFileProc(h);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(TIFFGetUnmapFileProc(h), nullptr);
    // Marker values: the built-in map must return 0 and leave both as they were. The built-in
    // unmap is then called with them and must not act on the address, which was never mapped.
    void *base = reinterpret_cast<void *>(0x10);
    uint32_t size = 77;
    EXPECT_EQ(map(&stream, &base, &size), 0);
    EXPECT_EQ(base, reinterpret_cast<void *>(0x10));
    EXPECT_EQ(size, 77u);
    TIFFGetUnmapFileProc(h)(&stream, base, size);
    TIFFCleanup(h);
    TIFFCleanup(model);
}

// A minimal one-strip 1x1 8-bit image, little-endian.
Bytes oneByteImage()
{
    Bytes f = hexBytes("49 49 2a 00 08 00 00 00");
    // Pairs of tag and value, in ascending tag order. The strip offset 122 follows from the
    // layout: 8 header bytes, 2 for the count, 9 entries of 12 bytes and 4 for the next offset.
    // Adding an entry therefore changes both this offset and the count written below.
    const uint16_t entries[][2] = {{256, 1},   {257, 1}, {258, 8}, {259, 1}, {262, 1},
                                   {273, 122}, {277, 1}, {278, 1}, {279, 1}};
    putU16(f, 9);
    for (const auto &e : entries) {
        putU16(f, e[0]);
        // Type 4 is a 32-bit value and type 3 a 16-bit one. Both can be written as 32 bits below,
        // because in little-endian order a small value sits in the first two bytes of the field.
        putU16(f, e[0] == 273 || e[0] == 279 ? 4 : 3);
        putU32(f, 1);
        putU32(f, e[1]);
    }
    // An offset of 0 ends the chain of directories. The single pixel byte comes right after it.
    putU32(f, 0);
    f.push_back(0x7f);
    return f;
}

// Waits on directory reading (TIFFReadDirectory).
TEST(ClientOpen, FailedMappingFallsBackToReading)
{
    for (bool allowMap : {true, false}) {
        MemStream stream(oneByteImage());
        stream.allowMap = allowMap;
        MessageCapture messages;
        TIFFHandle *h = stream.open("r");
        ASSERT_NE(h, nullptr) << messages.dump();
        // The attempt is made in both rounds. When the stream refuses, the open goes on without
        // HF_MEMMAPPED and with a null base instead of failing.
        EXPECT_EQ(stream.mapCalls, 1);
        EXPECT_EQ(bool(h->flags & HF_MEMMAPPED), allowMap);
        EXPECT_EQ(h->mapBase != nullptr, allowMap);
        EXPECT_TRUE(h->flags & HF_BUFFERS_READY);
        EXPECT_EQ(h->rawCount, -1);
        EXPECT_EQ(TIFFCurrentDirectory(h), 0);
        TIFFClose(h);
    }
}

TEST(Accessors, SettersReturnThePreviousValue)
{
    MemStream stream(hexBytes(kLittleHeader));
    TIFFHandle *h = stream.open("rh", "first.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFSetFileno(h, 7), 0);
    EXPECT_EQ(TIFFFileno(h), 7);
    EXPECT_EQ(TIFFSetFileno(h, 9), 7);

    EXPECT_EQ(TIFFClientdata(h), &stream);
    EXPECT_EQ(TIFFSetClientdata(h, nullptr), &stream);
    EXPECT_EQ(TIFFClientdata(h), nullptr);
    // Put back because the stream's procedures receive this pointer, and the close at the end
    // calls one of them.
    TIFFSetClientdata(h, &stream);

    EXPECT_EQ(TIFFSetMode(h, O_RDWR), O_RDONLY);
    EXPECT_EQ(TIFFGetMode(h), O_RDWR);
    TIFFSetMode(h, O_RDONLY);

    const char *copy = TIFFFileName(h);
    static const char other[] = "other.tif";
    EXPECT_EQ(TIFFSetFileName(h, other), copy);
    // Two character pointers are compared by address here, so this shows that the handle keeps the
    // caller's pointer and makes no copy.
    EXPECT_EQ(TIFFFileName(h), other);

    EXPECT_EQ(TIFFIsTiled(h), 0);
    EXPECT_EQ(TIFFIsUpSampled(h), 0);
    // Set by hand, since a header-only handle has read no tags. The accessors must give exactly 1,
    // whatever the position of the bit.
    h->flags |= HF_TILED | HF_UPSAMPLING;
    EXPECT_EQ(TIFFIsTiled(h), 1);
    EXPECT_EQ(TIFFIsUpSampled(h), 1);
    TIFFClose(h);  // the name set last is the caller's and is not freed
    EXPECT_EQ(stream.closeCalls, 1);
}

}  // namespace
