/*
 * dir_fetch.h - private interface between the directory readers: the
 * in-memory form of a directory entry, fetching a directory and the values
 * of its entries from the file or the mapping, the entry checks shared by
 * the main and the custom directory readers, and the strip repairs.
 *
 * Every count, offset and size in a DirEntry comes from the file and is
 * hostile: the fetchers check that values lie inside the file before they
 * allocate for them or copy them.  Whether values sit in the entry's
 * value/offset field is decided by the count stored in the file
 * (fileCount), never by a count trimmed afterwards.
 */
#ifndef RASTKIT_DIR_DIR_FETCH_H
#define RASTKIT_DIR_DIR_FETCH_H

#include "core/handle.h"
#include "dir/field_types.h"

/* One directory entry, swapped to host order.  tag 0 marks an entry that
 * is consumed or ignored.  A BigTIFF entry has a 64-bit count (one beyond
 * 32 bits never reaches here) and an 8-byte value/offset field. */
struct DirEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;     /* values to use; CheckDirCount may lower it */
    uint32_t fileCount; /* values as stored in the file */
    uint64_t value;     /* the value/offset field as a host-order number */
    uint8_t field[8];   /* the value/offset field as stored on disk */
    bool big;           /* from a BigTIFF directory: 8-byte field, 64-bit types */
};

/* Whether the entry's type is one its directory may hold: the BigTIFF
 * types only in a BigTIFF directory. */
inline bool entryTypeKnown(const DirEntry *e)
{
    return e->type < rk::kFieldTypeCount || (e->big && rk::isBigType(e->type));
}
/* The entry's type; NOTYPE for numbers beyond the known types, which no
 * fetch can read. */
inline FieldType entryType(const DirEntry *e)
{
    return entryTypeKnown(e) ? FieldType(e->type) : NOTYPE;
}
/* Bytes per value in the file; 0 for types beyond the known ones. */
inline uint32_t entryWidth(const DirEntry *e)
{
    return entryTypeKnown(e) ? rk::typeFacts(e->type).fileWidth : 0;
}
/* Bytes of the value/offset field. */
inline uint32_t entryFieldBytes(const DirEntry *e) { return e->big ? 8 : 4; }

/* Fetches the directory at offset into a new entry array (freed by the
 * caller with _TIFFfree).  Sets dirOffset; *nextOffset (when given) gets
 * the link, or 0.  Returns the entry count, 0 after a reported failure. */
uint16_t TIFFFetchDirectory(TIFFHandle *handle, uint64_t offset, DirEntry **entries,
                            uint64_t *nextOffset);

/* Bytes of the file as far as reads can see: the mapping or sizeProc. */
uint64_t fileExtent(TIFFHandle *handle);

/* Name of the tag for messages, "Unknown" when it has no record. */
const char *entryTagName(TIFFHandle *handle, uint32_t tag);

/* Count check against the expected number of values: fewer is ignored
 * (false), more is trimmed (true), both with a warning under module. */
bool CheckDirCount(TIFFHandle *handle, DirEntry *entry, uint32_t expected, const char *module);

/* Raw values of the entry in host order (rationals as their two 32-bit
 * halves); count x width bytes, all of them inside the file.  False after
 * "Error fetching data for field". */
bool TIFFFetchData(TIFFHandle *handle, const DirEntry *entry, void *buffer);

/* The single value held in the entry's field, for narrow and 32-bit types. */
uint32_t extractFieldValue(const TIFFHandle *handle, const DirEntry *entry);

bool TIFFFetchPerSampleShorts(TIFFHandle *handle, DirEntry *entry, uint16_t *value);
bool TIFFFetchPerSampleLongs(TIFFHandle *handle, DirEntry *entry, uint32_t *value);
namespace rk {
bool fetchPerSampleAnys(TIFFHandle *handle, DirEntry *entry, double *value);
}  // namespace rk
/* Fills *array (allocated here when absent) with nstrips values. */
bool TIFFFetchStripThing(TIFFHandle *handle, DirEntry *entry, uint32_t nstrips, uint64_t **array);
namespace rk {
/* SubIFD offsets (LONG, IFD, or in BigTIFF LONG8, IFD8) into the directory. */
bool fetchSubIfds(TIFFHandle *handle, DirEntry *entry);
}  // namespace rk
/* numerator / denominator in single precision; a zero denominator is
 * reported and gives false. */
bool cvtRational(TIFFHandle *handle, const DirEntry *entry, uint32_t num, uint32_t denom,
                 bool isSigned, float *out);
/* Rational values of the entry as floats; false after a reported failure. */
bool TIFFFetchRationalArray(TIFFHandle *handle, const DirEntry *entry, float *values);
namespace rk {
/* Two-value tags handed to the setter as two ints; false when skipped. */
bool fetchShortPair(TIFFHandle *handle, DirEntry *entry);
bool fetchRefBlackWhite(TIFFHandle *handle, DirEntry *entry);
/* ColorMap or TransferFunction: 2^BitsPerSample entries per channel. */
bool fetchColorTable(TIFFHandle *handle, DirEntry *entry);
}  // namespace rk
/* The general case: fetch, convert to the setter's record, TIFFSetField. */
int TIFFFetchNormalTag(TIFFHandle *handle, DirEntry *entry);

/* Walks the handle's sorted tag table alongside the entries, carrying the
 * position from one entry to the next as directory reading does. */
struct TagCursor {
    const char *module;      /* of the wrong-type warning */
    const char *countModule; /* of the count warnings */
    size_t position;
};
/* The first record of the entry's tag, or null when the tag is unknown. */
const FieldInfo *findTagRecord(TIFFHandle *handle, TagCursor *cursor, const DirEntry *entry);
/* Type and count checks from the tag's first record; consumes the entry
 * (tag 0) and returns null when it fails them, else the matching record. */
const FieldInfo *checkEntry(TIFFHandle *handle, TagCursor *cursor, DirEntry *entry,
                            const FieldInfo *first);
/* Unknown tag: the warning and an anonymous record; consumes the entry and
 * returns false when registration fails. */
bool registerUnknownTag(TIFFHandle *handle, DirEntry *entry, const char *module);

/* Byte-count repairs of a freshly read strip directory (skipped for
 * Compression 6); false on a missing-field or estimate failure. */
bool repairStripByteCounts(TIFFHandle *handle, const DirEntry *entries, uint16_t count);
/* Splits one large uncompressed strip when HF_CHOP_STRIPS asks for it. */
void chopUpSingleUncompressedStrip(TIFFHandle *handle);
/* Both strip arrays exist (zero-filled when missing) whenever stripCount
 * is above 0; false when memory runs out. */
bool ensureStripArrays(TIFFHandle *handle);

/* "%s: TIFF directory is missing required \"%s\" field". */
void reportMissingField(TIFFHandle *handle, const char *name);

#endif /* RASTKIT_DIR_DIR_FETCH_H */
