/*
 * json_info.h - rastkit info --json: one JSON document, an array of pages.
 * The pages are those the library reads; each page's tags are taken from
 * its directory as stored (so every tag appears, known to the library or
 * not, with its type), and the geometry and codec from the library.
 */
#ifndef RASTKIT_TOOL_JSON_INFO_H
#define RASTKIT_TOOL_JSON_INFO_H

#include <rastkit.h>

#include <string>

#include "json.h"
#include "raw_tiff.h"

class JsonInfo {
  public:
    /* flags: the DUMP_ flags of info (strip table, colour map, curves). */
    JsonInfo(const std::string &path, long flags);
    ~JsonInfo();  // closes the array
    /* Opens the file's bytes and the array; false with a message. */
    bool open();
    void page(TIFFHandle *tif, unsigned index);

  private:
    void directory(uint64_t offset, bool exif, int depth);
    void entry(const RawEntry &e, bool exif);
    void values(const RawEntry &e);
    void geometry(TIFFHandle *tif);

    std::string path_;
    long flags_;
    bool opened_ = false;
    RawTiff raw_;
    JsonWriter out_;
};

#endif
