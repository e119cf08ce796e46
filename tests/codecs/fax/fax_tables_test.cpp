// Fax code and decode tables: the code words against the values the
// standard prints, the code sets as complete prefix codes, and every entry
// of the three decode tables against a brute-force derivation from the
// exported code tables, and the fast rows' table of white-black run pairs
// against the exported run tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/fax/fax_fast_tables.h"
#include "rastkit.h"

namespace {

struct Code {
    std::string bits;  // first bit on the left
    int state;
    uint32_t param;
};

std::string bitsOf(const FaxCodeEntry &c)
{
    std::string s;
    for (int i = c.length - 1; i >= 0; i--)
        s += ((c.code >> i) & 1) ? '1' : '0';
    return s;
}

// Rows 0..103 of a code table as decode-table codes.
std::vector<Code> runCodes(const FaxCodeEntry *table, int term, int makeup)
{
    std::vector<Code> codes;
    for (int row = 0; row <= 103; row++) {
        const int state = row < 64 ? term : row < 91 ? makeup : FAXSTATE_MAKEUP;
        codes.push_back({bitsOf(table[row]), state, uint32_t(table[row].runLength)});
    }
    return codes;
}

// The entry an index must hold: the code its low bits spell (stream order,
// first bit lowest), else EOL when the low 11 bits are zero, else invalid.
FaxTableEntry derive(const std::vector<Code> &codes, uint32_t index, bool eol11)
{
    for (const Code &c : codes) {
        bool match = true;
        for (size_t i = 0; i < c.bits.size() && match; i++)
            match = ((index >> i) & 1) == uint32_t(c.bits[i] == '1');
        if (match)
            return FaxTableEntry{uint8_t(c.state), uint8_t(c.bits.size()), c.param};
    }
    if (eol11 && (index & 0x7FF) == 0)
        return FaxTableEntry{FAXSTATE_EOL, 11, 0};
    return FaxTableEntry{FAXSTATE_INVALID, 0, 0};
}

void expectTable(const FaxTableEntry *table, uint32_t size, const std::vector<Code> &codes,
                 bool eol11)
{
    for (uint32_t i = 0; i < size; i++) {
        const FaxTableEntry want = derive(codes, i, eol11);
        ASSERT_EQ(table[i].state, want.state) << "index " << i;
        ASSERT_EQ(table[i].width, want.width) << "index " << i;
        ASSERT_EQ(table[i].param, want.param) << "index " << i;
    }
}

TEST(FaxTables, CodeRowsHoldTheStandardsValues)
{
    struct Row {
        const FaxCodeEntry *table;
        int row;
        uint16_t length, code;
        int16_t run;
    } rows[] = {
        {TIFFFaxWhiteCodes, 0, 8, 0x35, 0},       {TIFFFaxWhiteCodes, 1, 6, 0x07, 1},
        {TIFFFaxWhiteCodes, 63, 8, 0x34, 63},     {TIFFFaxWhiteCodes, 64, 5, 0x1B, 64},
        {TIFFFaxWhiteCodes, 90, 9, 0x9B, 1728},   {TIFFFaxBlackCodes, 0, 10, 0x37, 0},
        {TIFFFaxBlackCodes, 2, 2, 0x3, 2},        {TIFFFaxBlackCodes, 64, 10, 0x0F, 64},
        {TIFFFaxBlackCodes, 90, 13, 0x65, 1728},  {TIFFFaxWhiteCodes, 91, 11, 0x08, 1792},
        {TIFFFaxBlackCodes, 103, 12, 0x1F, 2560}, {TIFFFaxWhiteCodes, 104, 12, 1, -1},
        {TIFFFaxBlackCodes, 105, 9, 1, -2},       {TIFFFaxBlackCodes, 108, 12, 0, -2},
    };
    for (const Row &r : rows) {
        const FaxCodeEntry &c = r.table[r.row];
        EXPECT_EQ(c.length, r.length) << "row " << r.row;
        EXPECT_EQ(c.code, r.code) << "row " << r.row;
        EXPECT_EQ(c.runLength, r.run) << "row " << r.row;
    }
    for (int row = 0; row < 109; row++) {
        const int16_t run = row < 64 ? row
            : row <= 103             ? int16_t(64 * (row - 63))
            : row == 104             ? -1
                                     : -2;
        EXPECT_EQ(TIFFFaxWhiteCodes[row].runLength, run) << row;
        EXPECT_EQ(TIFFFaxBlackCodes[row].runLength, run) << row;
        if (row >= 91) {
            EXPECT_EQ(bitsOf(TIFFFaxWhiteCodes[row]), bitsOf(TIFFFaxBlackCodes[row]));
        }
    }
}

// With the eleven-zero EOL prefix and the three invalid prefixes each code
// set is a complete prefix code: no code starts another and the Kraft sum is 1.
TEST(FaxTables, CodeSetsAreCompletePrefixCodes)
{
    for (const FaxCodeEntry *table : {TIFFFaxWhiteCodes, TIFFFaxBlackCodes}) {
        std::vector<std::string> words;
        for (int row = 0; row <= 103; row++)
            words.push_back(bitsOf(table[row]));
        for (int row = 105; row <= 107; row++)
            words.push_back(bitsOf(table[row]));
        words.push_back(std::string(11, '0'));
        double kraft = 0;
        for (size_t i = 0; i < words.size(); i++) {
            kraft += 1.0 / double(1u << words[i].size());
            for (size_t j = 0; j < words.size(); j++)
                if (i != j) {
                    EXPECT_NE(words[j].compare(0, words[i].size(), words[i]), 0)
                        << words[i] << " starts " << words[j];
                }
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
}

TEST(FaxTables, DecodeTablesFollowFromTheCodeSets)
{
    const std::vector<Code> modes = {
        {"1", FAXSTATE_V0, 0},        {"011", FAXSTATE_VR, 1},
        {"010", FAXSTATE_VL, 1},      {"001", FAXSTATE_HORIZONTAL, 0},
        {"0001", FAXSTATE_PASS, 0},   {"000011", FAXSTATE_VR, 2},
        {"000010", FAXSTATE_VL, 2},   {"0000011", FAXSTATE_VR, 3},
        {"0000010", FAXSTATE_VL, 3},  {"0000001", FAXSTATE_EXTENSION, 0},
        {"0000000", FAXSTATE_EOL, 0},
    };
    expectTable(TIFFFaxMainTable, 128, modes, false);
    expectTable(TIFFFaxWhiteTable, 4096,
                runCodes(TIFFFaxWhiteCodes, FAXSTATE_WHITE_TERM, FAXSTATE_WHITE_MAKEUP), true);
    expectTable(TIFFFaxBlackTable, 8192,
                runCodes(TIFFFaxBlackCodes, FAXSTATE_BLACK_TERM, FAXSTATE_BLACK_MAKEUP), true);

    int invalid[2] = {0, 0}, eol[2] = {0, 0};
    for (uint32_t i = 0; i < 4096; i++) {
        invalid[0] += TIFFFaxWhiteTable[i].state == FAXSTATE_INVALID;
        eol[0] += TIFFFaxWhiteTable[i].state == FAXSTATE_EOL;
    }
    for (uint32_t i = 0; i < 8192; i++) {
        invalid[1] += TIFFFaxBlackTable[i].state == FAXSTATE_INVALID;
        eol[1] += TIFFFaxBlackTable[i].state == FAXSTATE_EOL;
    }
    EXPECT_EQ(invalid[0], 14);
    EXPECT_EQ(eol[0], 2);
    EXPECT_EQ(invalid[1], 28);
    EXPECT_EQ(eol[1], 4);
}

// A pair entry holds exactly when the index starts with a white terminating
// code followed by a black one that ends within the index's bits.
TEST(FaxTables, PairTableFollowsFromTheRunTables)
{
    constexpr unsigned bits = rk::kFaxPairBits;
    int pairs = 0;
    for (uint32_t i = 0; i < (1u << bits); i++) {
        const FaxTableEntry &w = TIFFFaxWhiteTable[i];
        const FaxTableEntry &b = TIFFFaxBlackTable[i >> w.width];
        const bool pair = w.state == FAXSTATE_WHITE_TERM && b.state == FAXSTATE_BLACK_TERM &&
            w.width + b.width <= bits;
        const rk::FaxPairCode &e = rk::kFaxFast.whiteBlack[i];
        SCOPED_TRACE(i);
        if (!pair) {
            EXPECT_EQ(e.width, 0);
            continue;
        }
        pairs++;
        EXPECT_EQ(e.white, w.param);
        EXPECT_EQ(e.black, b.param);
        EXPECT_EQ(e.width, w.width + b.width);
    }
    EXPECT_GT(pairs, 1 << (bits - 2)); /* the short codes pair up often */
}

// The tables for a most-significant-bit-first reader hold the same entries
// at the index of the same bits read the other way round.
uint32_t reversed(uint32_t v, unsigned bits)
{
    uint32_t r = 0;
    for (unsigned i = 0; i < bits; i++)
        r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

template <typename T, unsigned N>
void expectReindexed(const T (&lsb)[N], const T (&msb)[N], unsigned bits)
{
    ASSERT_EQ(N, 1u << bits);
    for (uint32_t i = 0; i < N; i++)
        ASSERT_EQ(0, memcmp(&lsb[i], &msb[reversed(i, bits)], sizeof(T))) << i;
}

TEST(FaxTables, MsbFirstTablesAreTheSameEntriesReindexed)
{
    const rk::FaxFastTables &l = rk::kFaxFast, &m = rk::kFaxFastMsb;
    expectReindexed(l.mode, m.mode, 7);
    expectReindexed(l.whiteShort, m.whiteShort, rk::kFaxShortBits);
    expectReindexed(l.blackShort, m.blackShort, rk::kFaxShortBits);
    expectReindexed(l.white, m.white, 12);
    expectReindexed(l.black, m.black, 13);
    expectReindexed(l.whiteBlack, m.whiteBlack, rk::kFaxPairBits);
}

}  // namespace
