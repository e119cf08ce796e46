// Hostile BigTIFF files, hand-made: broken headers, counts beyond 32 bits
// or whose 64-bit byte sizes overflow, offsets past the end or wrapping,
// links that loop, and the 64-bit types where they do not belong.  Each
// fails with a message or reads what is really there; none crashes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

/* A little-endian BigTIFF file of one 4 x 2, 8-bit image in one strip;
 * fields are reachable by name so that a case can spoil one. */
struct BigFile {
    // The whole file image, 180 bytes when intact. Cases may overwrite it in place or shorten it.
    std::vector<uint8_t> bytes;
    static constexpr size_t kDir = 16;
    static constexpr size_t kEntries = 7;
    // 16 + 8 + 20 * 7 + 8 = 172, just behind the next link. The eight sample bytes there end the
    // file, so there is nothing to read after them.
    static constexpr size_t kData = kDir + 8 + 20 * kEntries + 8;

    void put(size_t at, uint64_t v, int width)
    {
        // Grows the file when a write ends past it, filling any gap with zeros. Writes inside it
        // leave the size alone, so spoiling a field moves nothing else.
        if (bytes.size() < at + size_t(width))
            bytes.resize(at + size_t(width));
        for (int i = 0; i < width; i++)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    /* Entry i (0-based): tag, type, count, value field. */
    void entry(size_t i, uint16_t tag, uint16_t type, uint64_t count, uint64_t value)
    {
        // Entries follow the 8-byte entry count and take 20 bytes each, so entry 4 starts at 16 +
        // 8 + 80 = 104.
        const size_t at = kDir + 8 + 20 * i;
        put(at, tag, 2);
        put(at + 2, type, 2);
        put(at + 4, count, 8);
        put(at + 12, value, 8);
    }
    // File offset of the value in entry i; for entry 4, the strip offset, that is 116. Like
    // count(), it goes with put() and a width of 8.
    static size_t field(size_t i) { return kDir + 8 + 20 * i + 12; }
    static size_t count(size_t i) { return kDir + 8 + 20 * i + 4; }
    static constexpr size_t kNextLink = kDir + 8 + 20 * kEntries;

    // Builds the intact file, which each case then spoils. The entry numbers used here are the
    // ones the cases refer to: 4 is the strip offset, 5 the rows per strip, 6 the strip byte
    // count. Tags are in ascending order, as TIFF requires.
    BigFile()
    {
        put(0, 0x4949, 2);
        put(2, 43, 2);
        put(4, 8, 2);
        put(6, 0, 2);
        put(8, kDir, 8);
        put(kDir, kEntries, 8);
        entry(0, TAG_IMAGE_WIDTH, SHORT, 1, 4);
        entry(1, TAG_IMAGE_LENGTH, SHORT, 1, 2);
        entry(2, TAG_BITS_PER_SAMPLE, SHORT, 1, 8);
        entry(3, TAG_PHOTOMETRIC_INTERPRETATION, SHORT, 1, PHOTOMETRIC_MIN_IS_BLACK);
        entry(4, TAG_STRIP_OFFSETS, LONG8, 1, kData);
        entry(5, TAG_ROWS_PER_STRIP, SHORT, 1, 2);
        // 8 is 4 pixels times 2 rows at one byte each, the size the test expects to read back.
        entry(6, TAG_STRIP_BYTE_COUNTS, LONG8, 1, 8);
        put(kNextLink, 0, 8);
        // Samples 10 to 17 are all different and nonzero, so a shifted or unread strip shows up.
        for (uint8_t i = 0; i < 8; i++)
            put(kData + i, uint8_t(10 + i), 1);
    }
};

// Refused means the open returns null. StripFails means the file opens but reading strip 0 returns
// -1. Reads means all eight samples come back right and no second directory is found.
enum class Outcome { Refused, StripFails, Reads };

struct HostileCase {
    const char *name;
    // Changes a freshly built file in place, through put(), entry() or the bytes themselves.
    std::function<void(BigFile &)> spoil;
    Outcome outcome;
    // With null the text is not checked, only the outcome.
    const char *message; /* part of an error or warning, or null */
};

// Several values would look harmless if cut to 32 bits: a count of 2^33 + 1 would become 1, and a
// byte count of 2^32 + 8 would become 8, both the correct values. Others wrap in 64 bits: a strip
// offset of 2^64 - 4 plus 8 bytes ends at 4, so a plain test of the end against the file size
// would pass.
const HostileCase kCases[] = {
    {"intact", [](BigFile &) {}, Outcome::Reads, nullptr},
    {"offset size 4", [](BigFile &f) { f.put(4, 4, 2); }, Outcome::Refused, "bad offset size 4"},
    {"reserved word", [](BigFile &f) { f.put(6, 1, 2); }, Outcome::Refused, "reserved word 1"},
    {"short header", [](BigFile &f) { f.bytes.resize(12); }, Outcome::Refused,
     "Cannot read TIFF header"},
    {"first directory past the end", [](BigFile &f) { f.put(8, uint64_t(1) << 40, 8); },
     Outcome::Refused, "Failed to read directory"},
    {"first directory at the top of 64 bits", [](BigFile &f) { f.put(8, ~uint64_t(0) - 1, 8); },
     Outcome::Refused, "Failed to read directory"},
    {"entry count beyond 16 bits", [](BigFile &f) { f.put(BigFile::kDir, uint64_t(1) << 40, 8); },
     Outcome::Refused, "Sanity check on directory count failed"},
    {"value count beyond 32 bits",
     [](BigFile &f) { f.put(BigFile::count(4), (uint64_t(1) << 33) + 1, 8); }, Outcome::Refused,
     "too large; tag ignored"},
    // trimmed to the one value wanted, which is then bogus and estimated
    {"count whose byte size overflows",
     [](BigFile &f) { f.put(BigFile::count(6), 0xFFFFFFFFu, 8); }, Outcome::Reads,
     "(4294967295, expecting 1); tag trimmed"},
    {"values past the end",
     [](BigFile &f) {
         // Four LONG8 values take 32 bytes and no longer fit in the 8-byte field, so the field is
         // read as an offset. Without the larger count, 2^50 would be the byte count itself.
         f.put(BigFile::count(6), 4, 8);
         f.put(BigFile::field(6), uint64_t(1) << 50, 8);
     },
     Outcome::Refused, "Error fetching data for field \"StripByteCounts\""},
    {"strip offset past the end",
     [](BigFile &f) { f.put(BigFile::field(4), uint64_t(1) << 62, 8); }, Outcome::StripFails,
     "Read error"},
    {"strip offset and count wrap",
     [](BigFile &f) { f.put(BigFile::field(4), ~uint64_t(0) - 3, 8); }, Outcome::StripFails,
     "Read error"},
    {"byte count beyond 32 bits",
     [](BigFile &f) { f.put(BigFile::field(6), (uint64_t(1) << 32) + 8, 8); }, Outcome::Reads,
     "Bogus \"StripByteCounts\" field"},
    {"LONG8 image width", [](BigFile &f) { f.entry(0, TAG_IMAGE_WIDTH, LONG8, 1, 4); },
     Outcome::Refused, "wrong data type 16 for \"ImageWidth\""},
    {"IFD8 rows per strip", [](BigFile &f) { f.entry(5, TAG_ROWS_PER_STRIP, IFD8, 1, 2); },
     Outcome::Reads, "wrong data type 18 for \"RowsPerStrip\""},
    {"type 15", [](BigFile &f) { f.entry(5, TAG_ROWS_PER_STRIP, 15, 1, 2); }, Outcome::Reads,
     "wrong data type 15"},
    {"next link past the end", [](BigFile &f) { f.put(BigFile::kNextLink, uint64_t(1) << 45, 8); },
     Outcome::Reads, nullptr},
    {"next link to itself", [](BigFile &f) { f.put(BigFile::kNextLink, BigFile::kDir, 8); },
     Outcome::Reads, nullptr},
};

// Looks in errors and warnings alike, since a case that still reads may report its trouble as a
// warning. It matches any part of the text, so cases need not spell out whole messages.
bool mentioned(const MessageCapture &m, const char *text)
{
    for (const std::vector<Message> *list : {&m.errors, &m.warnings}) {
        for (const Message &msg : *list) {
            if (msg.text.find(text) != std::string::npos)
                return true;
        }
    }
    return false;
}

TEST(BigTiffHostile, EveryCaseFailsCleanlyOrReadsTheTruth)
{
    for (const HostileCase &c : kCases) {
        // Each case runs with mapping refused and allowed, because mapped and ordinary reads need
        // their own bounds checks against the same bad offsets.
        for (const bool mapped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mapped ? ", mapped" : ""));
            // Built anew for each run, since spoil() changes it.
            BigFile file;
            c.spoil(file);
            MemStream stream;
            stream.bytes = file.bytes;
            stream.allowMap = mapped;
            MessageCapture messages;
            TIFFHandle *h = stream.openBig("r", "big.tif");
            if (c.outcome == Outcome::Refused) {
                // The message is checked before the handle, so a case that opens unexpectedly
                // still shows what was reported.
                if (c.message != nullptr) {
                    EXPECT_TRUE(mentioned(messages, c.message)) << messages.dump();
                }
                EXPECT_EQ(h, nullptr);
                if (h != nullptr)
                    TIFFClose(h);
                // There is no handle to read from, so the strip checks below are skipped.
                continue;
            }
            ASSERT_NE(h, nullptr) << messages.dump();
            uint8_t strip[8] = {};
            // The buffer is exactly the strip's 8 bytes. Its size is passed along, so an inflated
            // byte count in the file must not make the read run past it.
            const int32_t got = TIFFReadEncodedStrip(h, 0, strip, sizeof strip);
            if (c.outcome == Outcome::StripFails) {
                EXPECT_EQ(got, -1);
                EXPECT_FALSE(messages.errors.empty());
            } else {
                ASSERT_EQ(got, 8) << messages.dump();
                for (uint8_t i = 0; i < 8; i++)
                    EXPECT_EQ(strip[i], 10 + i);
                // Holds for the bad next links too: one past the end or back to the same directory
                // must neither add to the count nor keep the walk going.
                EXPECT_EQ(TIFFNumberOfDirectories(h), 1);
                EXPECT_EQ(TIFFReadDirectory(h), 0);
            }
            // Comes after the strip read, because some messages, such as "Read error", appear only
            // then.
            if (c.message != nullptr) {
                EXPECT_TRUE(mentioned(messages, c.message)) << messages.dump();
            }
            TIFFClose(h);
        }
    }
}

/* The 64-bit types are BigTIFF's alone: in a classic file a LONG8 strip
 * table is refused like any other wrong type. */
TEST(BigTiffHostile, ClassicFileWithLong8StripOffsetsIsRefused)
{
    // The classic header is 8 bytes: byte order mark, version 42, and the directory at 8.
    std::vector<uint8_t> bytes = {0x49, 0x49, 42, 0, 8, 0, 0, 0};
    auto put = [&bytes](uint64_t v, int width) {
        for (int i = 0; i < width; i++)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    put(4, 2);
    const uint16_t entries[4][3] = {{TAG_IMAGE_WIDTH, SHORT, 4},
                                    {TAG_IMAGE_LENGTH, SHORT, 2},
                                    {TAG_STRIP_OFFSETS, LONG8, 70},
                                    {TAG_STRIP_BYTE_COUNTS, SHORT, 8}};
    // Classic entries are 12 bytes: tag 2, type 2, count 4, value 4. The directory therefore ends
    // at 8 + 2 + 48 + 4 = 62, ahead of the strip at 70.
    for (const auto &e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(1, 4);
        put(e[2], 4);
    }
    put(0, 4);
    // Pads with sevens to 80, so the strip at 70 to 77 lies inside the file and the type is the
    // only thing wrong.
    bytes.resize(80, 7);
    MemStream stream;
    stream.bytes = bytes;
    MessageCapture messages;
    EXPECT_EQ(stream.openBig("r", "big.tif"), nullptr);
    // Two messages are due: the entry is rejected for its type, and the directory then lacks a
    // required tag, which is what makes the open fail.
    EXPECT_TRUE(mentioned(messages, "wrong data type 16 for \"StripOffsets\"")) << messages.dump();
    EXPECT_TRUE(mentioned(messages, "missing required \"StripOffsets\"")) << messages.dump();
}

}  // namespace
