// Reading a classic TIFF file's header, directories and values as stored.
#include "raw_tiff.h"

#include <rastkit.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// Widths of the types 0 (none) to 13 (IFD), as a file stores them.
constexpr unsigned kTypeWidth[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
const char *const kTypeNames[] = {"NOTYPE",    "BYTE",  "ASCII",     "SHORT",  "LONG",
                                  "RATIONAL",  "SBYTE", "UNDEFINED", "SSHORT", "SLONG",
                                  "SRATIONAL", "FLOAT", "DOUBLE",    "IFD"};
static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == sizeof kTypeWidth / sizeof kTypeWidth[0],
              "one name per type");

}  // namespace

RawTiff::~RawTiff()
{
    if (file_)
        fclose(file_);
}

bool RawTiff::open(const std::string &path, std::string *reason)
{
    file_ = fopen(path.c_str(), "rb");
    struct stat st;
    if (!file_ || fstat(fileno(file_), &st) != 0) {
        *reason = strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    size_ = uint64_t(st.st_size);
    uint8_t h[8];
    if (!read(0, h, 2) || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) {
        *reason = "not a TIFF file (no II or MM byte order mark)";
        return false;
    }
    big_ = h[0] == 'M';
    if (!read(0, h, 8)) {
        *reason = "the header runs past the end of the file (size " + std::to_string(size_) + ")";
        return false;
    }
    version_ = u16(h + 2);
    first_ = u32(h + 4);
    return true;
}

bool RawTiff::read(uint64_t offset, void *out, size_t n) const
{
    if (offset > size_ || n > size_ - offset)
        return false;
    return fseeko(file_, off_t(offset), SEEK_SET) == 0 && fread(out, 1, n, file_) == n;
}

bool RawTiff::readDirectory(uint64_t where, RawDirectory *dir, std::string *reason) const
{
    dir->entries.clear();
    dir->next = 0;
    // Only the classic layout is parsed here; a BigTIFF directory is not guessed at.
    if (version_ != 42 || where > UINT32_MAX) {
        *reason = "the stored directories of a BigTIFF file are not read by this command";
        return false;
    }
    const uint32_t offset = uint32_t(where);
    dir->offset = offset;
    uint8_t b[12];
    if (!read(offset, b, 2)) {
        *reason = pastTheEnd("the entry count", offset, size_);
        return false;
    }
    uint16_t n = u16(b);
    for (uint32_t i = 0; i < n; i++) {
        uint64_t at = uint64_t(offset) + 2 + 12 * uint64_t(i);
        if (!read(at, b, 12)) {
            *reason = pastTheEnd(
                ("entry " + std::to_string(i) + " of " + std::to_string(n)).c_str(), at, size_);
            return false;
        }
        RawEntry e;
        e.tag = u16(b);
        e.type = u16(b + 2);
        e.count = u32(b + 4);
        memcpy(e.field, b + 8, 4);
        dir->entries.push_back(e);
    }
    uint64_t at = uint64_t(offset) + 2 + 12 * uint64_t(n);
    if (!read(at, b, 4)) {
        *reason = pastTheEnd("the next-directory link", at, size_);
        return false;
    }
    dir->next = u32(b);
    return true;
}

const char *RawTiff::typeName(uint16_t type)
{
    return type < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[type] : nullptr;
}

unsigned RawTiff::typeWidth(uint16_t type)
{
    return type < sizeof kTypeWidth / sizeof kTypeWidth[0] ? kTypeWidth[type] : 0;
}

bool RawTiff::values(const RawEntry &e, uint32_t limit, std::vector<uint8_t> *out,
                     std::string *reason) const
{
    unsigned width = typeWidth(e.type);
    if (width == 0) {
        *reason = "unknown type " + std::to_string(e.type);
        return false;
    }
    uint64_t wanted = uint64_t(e.count < limit ? e.count : limit) * width;
    out->resize(size_t(wanted));
    if (valueBytes(e) <= 4) {
        memcpy(out->data(), e.field, size_t(wanted));
        return true;
    }
    uint32_t at = valueOffset(e);
    if (uint64_t(at) + valueBytes(e) > size_ || !read(at, out->data(), size_t(wanted))) {
        *reason = pastTheEnd("the value array", at, size_);
        return false;
    }
    return true;
}

bool RawTiff::decode(const RawEntry &e, uint32_t limit, std::vector<double> *numbers,
                     std::vector<std::string> *texts, std::string *reason) const
{
    std::vector<uint8_t> b;
    if (!values(e, limit, &b, reason))
        return false;
    if (e.type == ASCII) {
        size_t n = b.size() > 0 && b.back() == 0 ? b.size() - 1 : b.size();
        for (size_t start = 0, i = 0; i <= n; i++)
            if (i == n || b[i] == 0) {
                texts->emplace_back(reinterpret_cast<const char *>(b.data()) + start, i - start);
                start = i + 1;
            }
        return true;
    }
    unsigned width = typeWidth(e.type);
    for (size_t i = 0; i < b.size(); i += width) {
        const uint8_t *p = b.data() + i;
        double v;
        switch (e.type) {
        case SBYTE:
            v = int8_t(p[0]);
            break;
        case SHORT:
            v = u16(p);
            break;
        case SSHORT:
            v = int16_t(u16(p));
            break;
        case LONG:
        case IFD:
            v = u32(p);
            break;
        case SLONG:
            v = int32_t(u32(p));
            break;
        case RATIONAL:
            v = u32(p + 4) ? double(u32(p)) / u32(p + 4) : NAN;
            break;
        case SRATIONAL:
            v = u32(p + 4) ? double(int32_t(u32(p))) / int32_t(u32(p + 4)) : NAN;
            break;
        case FLOAT:
            v = double(floatAt(p));
            break;
        case DOUBLE:
            v = doubleAt(p);
            break;
        default:
            v = p[0];
            break;  // BYTE, UNDEFINED
        }
        numbers->push_back(v);
    }
    return true;
}

uint16_t RawTiff::u16(const uint8_t *p) const
{
    return big_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t RawTiff::u32(const uint8_t *p) const
{
    return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

float RawTiff::floatAt(const uint8_t *p) const
{
    uint32_t bits = u32(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

double RawTiff::doubleAt(const uint8_t *p) const
{
    uint64_t bits =
        big_ ? uint64_t(u32(p)) << 32 | u32(p + 4) : uint64_t(u32(p + 4)) << 32 | u32(p);
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

void RawTiff::put16(uint8_t *p, uint16_t v) const
{
    p[big_ ? 0 : 1] = uint8_t(v >> 8);
    p[big_ ? 1 : 0] = uint8_t(v);
}

void RawTiff::put32(uint8_t *p, uint32_t v) const
{
    for (int i = 0; i < 4; i++)
        p[big_ ? 3 - i : i] = uint8_t(v >> (8 * i));
}

std::string pastTheEnd(const char *what, uint64_t offset, uint64_t size)
{
    return std::string(what) + " at offset " + std::to_string(offset) +
        " runs past the end of the file (size " + std::to_string(size) + ")";
}
