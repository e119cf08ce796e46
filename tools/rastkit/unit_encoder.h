/*
 * unit_encoder.h - a TIFF handle over memory that encodes single strips or
 * tiles for a worker thread.  Its bytes are those the output's own codec
 * would write (codec state starts afresh with every strip and tile), so the
 * main thread can store them raw and the file comes out the same as with
 * one thread.
 */
#ifndef RASTKIT_TOOL_UNIT_ENCODER_H
#define RASTKIT_TOOL_UNIT_ENCODER_H

#include <rastkit.h>

#include <cstdint>
#include <vector>

class UnitEncoder {
  public:
    UnitEncoder() = default;
    ~UnitEncoder();
    UnitEncoder(const UnitEncoder &) = delete;
    UnitEncoder &operator=(const UnitEncoder &) = delete;

    /* A handle named for messages, in the byte order of mode "w" or "wb";
     * the caller sets its layout and codec. */
    TIFFHandle *open(const char *name, const char *mode);
    /* Encodes one unit (the data are changed in place) and hands out its bytes. */
    bool encode(uint32_t unit, uint8_t *data, int32_t size, std::vector<uint8_t> *bytes);

  private:
    TIFFHandle *tif_ = nullptr;
    std::vector<uint8_t> file_;
    uint32_t at_ = 0;

    friend struct UnitEncoderProcs;
};

#endif
