/*
 * fax_state.h - the private state of the CCITT fax codec (schemes 2, 3, 4
 * and 32771) and the routines its source files share: set-up and tags in
 * fax_state.cpp, decoding in fax_decode.cpp, encoding in fax_encode.cpp.
 *
 * Invariants: every run array holds runCapacity entries (twice rowPixels
 * rounded up to 32, so at least 64): runStore is one such array (curRuns)
 * for one-dimensional schemes and two (curRuns, refRuns) when a reference
 * row is needed.  refRunCount counts the entries of refRuns up to and
 * including its terminating 0.  The decoder never reads or writes a run
 * array outside those bounds, whatever the input (asserted where a row is
 * painted and where it becomes the reference).  refPositions, when
 * refClean is set, holds refRunCount + 5 entries that describe refRuns;
 * curPositions is where a fast two-dimensional row writes its own.
 */
#ifndef RASTKIT_CODECS_FAX_STATE_H
#define RASTKIT_CODECS_FAX_STATE_H

#include "core/handle.h"
#include "core/invariant.h"

enum class FaxRowCoding { OneD, TwoD };

struct FaxState {
    int handleMode;     /* openMode at init */
    int faxMode;        /* FAX_MODE_* bits */
    uint32_t rowBytes;  /* bytes of one decoded row */
    uint32_t rowPixels; /* pixels of one row */
    uint16_t cleanFaxData;
    uint32_t badFaxRun;
    uint32_t badFaxLines;
    uint32_t groupOptions; /* Group3Options or Group4Options */
    uint32_t recvParams;
    char *subAddress;
    uint32_t recvTime;
    char *faxDcs;
    TagMethods tagParent; /* the handle's tag hooks before init, restored at cleanup */
    const unsigned char *bitReverseTable; /* decoder: input byte map */
    uint32_t bitData; /* decoder: accumulator; encoder: the partial output byte */
    int bitCount;     /* decoder: valid bits; encoder: free bits of the partial byte (8 = empty) */
    int eolSeen;      /* decoder: the last row ended on an EOL whose final 1 is unread */
    FaxFillProc fillProc;
    uint32_t *runStore;
    uint32_t *refRuns; /* decoder: previous row's runs, 0-terminated; null for 1-D schemes */
    uint32_t *curRuns;
    FaxRowCoding rowCoding; /* encoder: how the next Group 3 row is coded */
    uint8_t *refLine;       /* encoder: reference row (rowBytes), null for 1-D coding */
    int rows2DLeft;
    int maxK;
    int line; /* rows decoded in the current strip or tile */

    uint32_t runCapacity; /* entries of each run array */
    uint32_t refRunCount; /* entries of refRuns including its terminator */
    bool refClean; /* decoder: refRuns add up to rowPixels (fast rows may use refPositions) */
    uint32_t *refPositions;  /* decoder: where each run of refRuns starts, from entry 1, then
                               rowPixels 4 times (runCapacity + 5 entries, made on first use) */
    uint32_t *curPositions;  /* decoder: the same for the row being decoded */
    uint32_t *positionStore; /* owns both */
    uint8_t *scratchRow;     /* decoder: a partial last row is decoded here */
    uint32_t flushedBytes;   /* encoder: bytes of the current strip already flushed */
};

inline FaxState *faxState(TIFFHandle *handle)
{
    return static_cast<FaxState *>(handle->codecState);
}

inline bool faxIs2D(const FaxState *sp)
{
    return (sp->groupOptions & GROUP3_OPTIONS_2D_ENCODING) != 0;
}

/* Slot routines (decoding). */
int Fax3PreDecode(TIFFHandle *handle, uint16_t sample);
int Fax3Decode1D(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);
int Fax3Decode2D(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);
int Fax4Decode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);
int Fax3DecodeRLE(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);

/* Slot routines (encoding). */
int Fax3PreEncode(TIFFHandle *handle, uint16_t sample);
int Fax3PostEncode(TIFFHandle *handle);
int Fax4PostEncode(TIFFHandle *handle);
void Fax3Close(TIFFHandle *handle);
int Fax3Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);
int Fax4Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample);

/* Set-up shared by both directions. */
int Fax3SetupState(TIFFHandle *handle);

#endif /* RASTKIT_CODECS_FAX_STATE_H */
