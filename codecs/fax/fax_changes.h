/*
 * fax_changes.h - the changing elements of a bilevel row, which the fax
 * encoder codes its rows from: the positions of the pixels whose colour
 * differs from the pixel before (the pixel before the row is white).
 * Private to the fax encoder.
 */
#ifndef RASTKIT_CODECS_FAX_CHANGES_H
#define RASTKIT_CODECS_FAX_CHANGES_H

#include <cstdint>

namespace rk {

/* Copies of the width that end a list of changes, so that a coder can look
 * a few entries past its position without a check. */
constexpr uint32_t kFaxChangeEnds = 4;

/* Entries a list needs beyond the width (the finder stores changes eight
 * at a time). */
constexpr uint32_t kFaxChangeRoom = 8;

/* Fills `out` with the row's changing elements below `width`, in order,
 * followed by kFaxChangeEnds copies of width, and returns their count.  Pixels come
 * first bit highest in each byte, 1 = black; no byte at or past the width's
 * last byte is read, and pad bits after the width are ignored.  `out` needs
 * width + kFaxChangeRoom entries. */
uint32_t faxFindChanges(const uint8_t *row, uint32_t width, uint32_t *out);

}  // namespace rk

#endif /* RASTKIT_CODECS_FAX_CHANGES_H */
