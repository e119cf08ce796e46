/*
 * fax_tables.cpp - the three exported decode tables of the fax decoder,
 * built at compile time from the code sets:
 *   TIFFFaxMainTable  (7-bit index)  the two-dimensional mode codes;
 *   TIFFFaxWhiteTable (12-bit index) white terminating, make-up and extended codes;
 *   TIFFFaxBlackTable (13-bit index) black terminating, make-up and extended codes.
 * An index holds the bits of the stream first bit lowest, so every index whose
 * low `width` bits spell a code (in stream order) holds that code's entry.  In
 * the run tables an index whose low 11 bits are zero is an EOL of width 11;
 * every index no code reaches is invalid (state 0, width 0).
 * The compact tables of the decoder's fast rows (fax_fast_tables.h) are
 * derived here from the same entries.
 */
#include "codecs/fax/fax_codes.h"
#include "codecs/fax/fax_fast_tables.h"

namespace {

template <unsigned N> struct DecodeTable {
    FaxTableEntry e[N];
};

struct ModeCode {
    const char *bits;
    unsigned char state;
    uint32_t param;
};

constexpr ModeCode kModeCodes[] = {
    {"1", FAXSTATE_V0, 0},        {"011", FAXSTATE_VR, 1},
    {"010", FAXSTATE_VL, 1},      {"001", FAXSTATE_HORIZONTAL, 0},
    {"0001", FAXSTATE_PASS, 0},   {"000011", FAXSTATE_VR, 2},
    {"000010", FAXSTATE_VL, 2},   {"0000011", FAXSTATE_VR, 3},
    {"0000010", FAXSTATE_VL, 3},  {"0000001", FAXSTATE_EXTENSION, 0},
    {"0000000", FAXSTATE_EOL, 0},
};

constexpr FaxCodeEntry kWhiteCodes[] = {RK_FAX_WHITE_CODES(RK_FAX_CODE_ROW)};
constexpr FaxCodeEntry kBlackCodes[] = {RK_FAX_BLACK_CODES(RK_FAX_CODE_ROW)};
static_assert(sizeof(kWhiteCodes) / sizeof(kWhiteCodes[0]) == rk::kFaxCodeRows, "white rows");
static_assert(sizeof(kBlackCodes) / sizeof(kBlackCodes[0]) == rk::kFaxCodeRows, "black rows");

/* The code's bits in stream order, first bit lowest. */
constexpr uint32_t streamOrder(uint32_t code, unsigned length)
{
    uint32_t r = 0;
    for (unsigned i = 0; i < length; i++)
        if ((code >> (length - 1 - i)) & 1u)
            r |= 1u << i;
    return r;
}

/* Stores the entry at every index whose low `length` bits are `code`. */
template <unsigned N>
constexpr void place(DecodeTable<N> &t, uint32_t code, unsigned length, FaxTableEntry entry)
{
    const uint32_t low = streamOrder(code, length);
    for (uint32_t high = 0; (high << length) < N; high++)
        t.e[low | (high << length)] = entry;
}

constexpr DecodeTable<128> buildMainTable()
{
    DecodeTable<128> t{};
    for (const ModeCode &m : kModeCodes) {
        const FaxCodeEntry c = rk::faxCode(m.bits, 0);
        place(t, c.code, c.length, FaxTableEntry{m.state, (unsigned char)c.length, m.param});
    }
    return t;
}

/* Rows 0..103 of a code table: terminating, colour make-up, extended make-up. */
template <unsigned N>
constexpr DecodeTable<N> buildRunTable(const FaxCodeEntry *codes, unsigned char termState,
                                       unsigned char makeupState)
{
    DecodeTable<N> t{};
    for (uint32_t high = 0; (high << 11) < N; high++)
        t.e[high << 11] = FaxTableEntry{FAXSTATE_EOL, 11, 0};
    for (int row = 0; row <= rk::kFaxMakeup2560Row; row++) {
        const FaxCodeEntry c = codes[row];
        unsigned char state = FAXSTATE_MAKEUP;
        if (row <= rk::kFaxMakeupRow0)
            state = termState;
        else if (row < rk::kFaxExtendedRow0)
            state = makeupState;
        place(t, c.code, c.length,
              FaxTableEntry{state, (unsigned char)c.length, uint32_t(c.runLength)});
    }
    return t;
}

constexpr DecodeTable<128> kMain = buildMainTable();
constexpr DecodeTable<4096> kWhite =
    buildRunTable<4096>(kWhiteCodes, FAXSTATE_WHITE_TERM, FAXSTATE_WHITE_MAKEUP);
constexpr DecodeTable<8192> kBlack =
    buildRunTable<8192>(kBlackCodes, FAXSTATE_BLACK_TERM, FAXSTATE_BLACK_MAKEUP);

template <unsigned N> constexpr unsigned countState(const DecodeTable<N> &t, unsigned char state)
{
    unsigned n = 0;
    for (const FaxTableEntry &e : t.e)
        n += e.state == state;
    return n;
}

/* A code set that is prefix-free and complete leaves exactly these holes. */
static_assert(countState(kMain, FAXSTATE_INVALID) == 0, "mode codes cover every index");
static_assert(countState(kWhite, FAXSTATE_INVALID) == 14 && countState(kWhite, FAXSTATE_EOL) == 2,
              "white code set");
static_assert(countState(kBlack, FAXSTATE_INVALID) == 28 && countState(kBlack, FAXSTATE_EOL) == 4,
              "black code set");

/* The fast rows' compact tables, from the same entries. */
constexpr rk::FaxModeCode fastMode(const FaxTableEntry &e)
{
    switch (e.state) {
    case FAXSTATE_V0:
        return {e.width, rk::kFaxVertical, 0, 1};
    case FAXSTATE_VR:
        return {e.width, rk::kFaxVertical, int8_t(e.param), 1};
    case FAXSTATE_VL:
        return {e.width, rk::kFaxVertical, int8_t(-int(e.param)), -1};
    case FAXSTATE_HORIZONTAL:
        return {e.width, rk::kFaxHorizontal, 0, 0};
    case FAXSTATE_PASS:
        return {e.width, rk::kFaxPass, 0, 0};
    default:
        return {e.width, rk::kFaxOther, 0, 0};
    }
}

constexpr rk::FaxRunCode fastRun(const FaxTableEntry &e, unsigned char term, unsigned char makeup)
{
    const uint8_t kind = e.state == term                  ? rk::kFaxTerm
        : e.state == makeup || e.state == FAXSTATE_MAKEUP ? rk::kFaxMakeup
                                                          : rk::kFaxOther;
    return {uint16_t(e.param), e.width, kind};
}

constexpr rk::FaxFastTables buildFastTables()
{
    rk::FaxFastTables t{};
    for (unsigned i = 0; i < 128; i++)
        t.mode[i] = fastMode(kMain.e[i]);
    for (unsigned i = 0; i < 4096; i++)
        t.white[i] = fastRun(kWhite.e[i], FAXSTATE_WHITE_TERM, FAXSTATE_WHITE_MAKEUP);
    for (unsigned i = 0; i < 8192; i++)
        t.black[i] = fastRun(kBlack.e[i], FAXSTATE_BLACK_TERM, FAXSTATE_BLACK_MAKEUP);
    /* An entry of a short code holds at every index that shares its bits;
     * a longer code, or none, depends on the bits the short index lacks. */
    constexpr rk::FaxRunCode longer{0, 0, rk::kFaxLong};
    for (unsigned i = 0; i < (1u << rk::kFaxShortBits); i++) {
        const rk::FaxRunCode w = t.white[i], b = t.black[i];
        t.whiteShort[i] = w.kind != rk::kFaxOther && w.width <= rk::kFaxShortBits ? w : longer;
        t.blackShort[i] = b.kind != rk::kFaxOther && b.width <= rk::kFaxShortBits ? b : longer;
    }
    /* The black code starts where the white one ends; its entry is known
     * from the bits left when its code fits in them. */
    for (unsigned i = 0; i < (1u << rk::kFaxPairBits); i++) {
        const rk::FaxRunCode w = t.white[i];
        if (w.kind != rk::kFaxTerm)
            continue;
        const unsigned left = rk::kFaxPairBits - w.width;
        const rk::FaxRunCode b = t.black[i >> w.width];
        if (b.kind == rk::kFaxTerm && b.width <= left)
            t.whiteBlack[i] = {uint8_t(w.run), uint8_t(b.run), uint8_t(w.width + b.width), 0};
    }
    return t;
}

/* dst[j] = src[the n bits of j in reverse order]: the entry of the same bits
 * read the other way round. */
template <typename T, unsigned N> constexpr void reindex(const T (&src)[N], T (&dst)[N])
{
    unsigned n = 0;
    while ((1u << n) < N)
        n++;
    for (uint32_t j = 0; j < N; j++)
        dst[j] = src[streamOrder(j, n)];
}

constexpr rk::FaxFastTables buildMsbTables(const rk::FaxFastTables &lsb)
{
    rk::FaxFastTables t{};
    reindex(lsb.mode, t.mode);
    reindex(lsb.whiteShort, t.whiteShort);
    reindex(lsb.blackShort, t.blackShort);
    reindex(lsb.white, t.white);
    reindex(lsb.black, t.black);
    reindex(lsb.whiteBlack, t.whiteBlack);
    return t;
}

}  // namespace

constexpr rk::FaxFastTables rk::kFaxFast = buildFastTables();
constexpr rk::FaxFastTables rk::kFaxFastMsb = buildMsbTables(rk::kFaxFast);

#define RK_FAX_TABLE_ENTRY(t, i) t.e[i],

extern "C" {

const FaxTableEntry TIFFFaxMainTable[128] = {
    RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 0) RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 16)
        RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 32) RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 48)
            RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 64) RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 80)
                RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 96)
                    RK_REPEAT16(RK_FAX_TABLE_ENTRY, kMain, 112)};

const FaxTableEntry TIFFFaxWhiteTable[4096] = {RK_REPEAT4096(RK_FAX_TABLE_ENTRY, kWhite, 0)};

const FaxTableEntry TIFFFaxBlackTable[8192] = {RK_REPEAT4096(RK_FAX_TABLE_ENTRY, kBlack, 0)
                                                   RK_REPEAT4096(RK_FAX_TABLE_ENTRY, kBlack, 4096)};

}  // extern "C"
