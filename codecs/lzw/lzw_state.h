/*
 * lzw_state.h - the private state of the LZW codec (Compression 5) and the
 * routines its three source files share: set-up and cleanup in
 * lzw_init.cpp, the decoders in lzw_decode.cpp, the encoder in
 * lzw_encode.cpp.
 *
 * Decoder table: entry links are indices into codeTable, which holds one
 * extra leading record: link 0 is "no entry" (an all-zero record whose
 * prefix is itself, so a walk past the end of a chain stays inside the
 * table), and code c lives at link c + 1.  Every walk is bounded by an
 * explicit byte count, never by the chain alone.
 *
 * Entries are defined lazily: a clear or a strip start only resets
 * freeEntry, so records at and beyond it may hold strings of an earlier
 * table.  A code is undefined exactly when its link lies beyond the entry
 * being defined, which the decoder checks before using the record; the
 * record is then zeroed, as if it had been cleared, because the decoder's
 * state keeps referring to it.  The table is zeroed once when allocated,
 * so every record's prefix lies inside the table.  Between calls freeEntry
 * is at most kEndLink and previousEntry below it (asserted on entry).
 */
#ifndef RASTKIT_CODECS_LZW_STATE_H
#define RASTKIT_CODECS_LZW_STATE_H

#include "codecs/lzw/lzw_spans.h"
#include "codecs/lzw/predictor.h"
#include "core/invariant.h"

namespace lzw {

constexpr int kClear = 256;
constexpr int kEoi = 257;
constexpr int kFirstFree = 258;
constexpr int kMinBits = 9;
constexpr int kMaxBits = 12;
constexpr int kTableSize = 5119;      /* decoder entries: 4096 codes plus spares */
constexpr int kFullCode = 4094;       /* encoder clears when the next code reaches it */
constexpr int kCheckInterval = 10000; /* input bytes between ratio checks */
constexpr uint16_t kNoCode = 0xFFFF;  /* encoder: no string pending */
/* Encoder table stamps step by this much (see LzwDictionary): 4095 of
 * them fit before the stamp wraps. */
constexpr uint32_t kGenerationStep = 1u << 20;

/* Links into codeTable. */
constexpr uint16_t kNone = 0;
constexpr uint16_t link(int code) { return uint16_t(code + 1); }
constexpr uint16_t kFirstFreeLink = link(kFirstFree);
/* First link outside the table. */
constexpr uint16_t kEndLink = link(kTableSize);

}  // namespace lzw

enum class LzwDecoderKind : uint8_t { Unset, NewStyle, OldStyle };

/* One decoder table record: a byte string as its prefix plus one byte.
 * Eight bytes, so that a link scales to an address in one step.  `bytes`
 * holds the string's first three bytes (zero past its length) in bits
 * 0-23, firstByte in bits 0-7, and lastByte in bits 24-31: a string of up
 * to four bytes is written out by one 4-byte store, a longer one by
 * walking its prefix links down to the entry of its first four bytes. */
struct alignas(8) LzwCodeEntry {
    uint16_t prefix; /* link of the string without its last byte; 0 for none */
    uint16_t length; /* 0: not defined */
    uint32_t bytes;
};

inline unsigned firstByte(const LzwCodeEntry &e) { return e.bytes & 0xFF; }
inline unsigned lastByte(const LzwCodeEntry &e) { return e.bytes >> 24; }

/* The encoder's string table, indexed directly: the string of prefix code
 * p and next byte c has the 20-bit key c << 12 | p, and child[key] holds
 * the code it was last given.  codeKey[code] holds the key a code stands
 * for now, stamped with the table's generation in bits 20-31.  An entry is
 * current exactly when codeKey gives its stamped key back, so emptying the
 * table only moves to the next generation, and a lookup costs two loads
 * and no probing.  Codes 0-257, which no string receives, keep codeKey 0,
 * which no stamped key equals.  About 2 MiB; the rows of child are zeroed
 * one by one before the first lookup in them (see prepareRows), so that a
 * small image pays only for the bytes it contains. */
struct LzwDictionary {
    uint32_t generation; /* current stamp, never 0 */
    int32_t scanBudget;  /* input bytes still to be scanned for new rows */
    uint32_t codeKey[1 << lzw::kMaxBits];
    bool rowReady[256]; /* child row c is zeroed */
    uint16_t child[256 << lzw::kMaxBits];
};

struct LzwState {
    PredictorState predict; /* first, so that codecState points at it too */
    uint16_t codeWidth;
    uint16_t maxCode;      /* encoder */
    uint16_t nextFreeCode; /* encoder */
    uint32_t bitBuffer;
    int32_t bitCount;
    int32_t codeMask;     /* decoder */
    int32_t restartCount; /* decoder: bytes of pendingEntry already delivered */
    LzwDecoderKind decoderKind;
    uint16_t pendingEntry; /* decoder links */
    uint16_t previousEntry;
    uint16_t freeEntry;
    uint16_t widenEntry;
    /* decoder: set once an entry was defined on an undefined one (only
     * after a reported error); its chain may then disagree with its
     * length, so strings are copied link by link and checked until the
     * next clear or strip */
    bool brokenChains;
    /* decoder: nothing decoded since preDecode */
    bool freshStrip;
    LzwCodeEntry *codeTable; /* kTableSize + 1 records, see above, then the
                                span decoder's scratch (spanScratch) */
    uint16_t pendingCode;    /* encoder: code of the string matched so far */
    int32_t checkpoint;
    int32_t ratio;
    int32_t inCount;
    int32_t outCount;
    uint8_t *rawLimit;         /* encoder: flush before a code written past this */
    LzwDictionary *dictionary; /* encoder */
};

inline LzwState *lzwState(TIFFHandle *handle)
{
    return static_cast<LzwState *>(handle->codecState);
}

/* Module of the code-table allocation failure; the leading blank is part
 * of it and kept on purpose. */
constexpr char kSetupDecodeModule[] = " LZWSetupDecode";

/* Slot routines shared between the files. */
int LZWSetupDecode(TIFFHandle *handle);
int LZWPreDecode(TIFFHandle *handle, uint16_t plane);
int LZWDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane);
int LZWDecodeCompat(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane);
int LZWSetupEncode(TIFFHandle *handle);
int LZWPreEncode(TIFFHandle *handle, uint16_t plane);
int LZWEncode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane);
int LZWPostEncode(TIFFHandle *handle);

/* A fresh, zeroed state with the predictor initialised; false after a report. */
bool LZWCreateState(TIFFHandle *handle, const char *module);

#endif /* RASTKIT_CODECS_LZW_STATE_H */
