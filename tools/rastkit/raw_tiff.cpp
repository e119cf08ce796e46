// Reading a TIFF file's header, directories and values as stored, in
// either layout.
#include "raw_tiff.h"

#include <rastkit.h>

#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

// Widths of the types 0 (none) to 18 (IFD8), as a file stores them; 14
// and 15 are not types.
constexpr unsigned kTypeWidth[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
// Indexed by type number, like the widths; the null names at 14 and 15 make typeName answer as it
// does for numbers beyond the table.
const char *const kTypeNames[] = {"NOTYPE",    "BYTE",  "ASCII",     "SHORT",  "LONG",
                                  "RATIONAL",  "SBYTE", "UNDEFINED", "SSHORT", "SLONG",
                                  "SRATIONAL", "FLOAT", "DOUBLE",    "IFD",    nullptr,
                                  nullptr,     "LONG8", "SLONG8",    "IFD8"};
// An entry is 2 bytes of tag, 2 of type, 8 of count and 8 of field, 20 in all; the classic one is
// 2 + 2 + 4 + 4 = 12.
constexpr RawLayout kBigLayout = {16, 8, 20, 8};
static_assert(kBigLayout.entrySize == 4 + 2 * kBigLayout.offsetWidth, "tag, type, count, field");
static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == sizeof kTypeWidth / sizeof kTypeWidth[0],
              "one name per type");

}  // namespace

RawTiff::~RawTiff()
{
    // This also closes a file whose open() failed after fopen, as those paths leave file_ set.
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
    // The size must be known before the first read(), which checks against it.
    size_ = uint64_t(st.st_size);
    uint8_t h[16];
    // Two bytes are read first, so that a very short file of another kind is reported as not a
    // TIFF file rather than as a cut header.
    if (!read(0, h, 2) || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) {
        *reason = "not a TIFF file (no II or MM byte order mark)";
        return false;
    }
    // The byte order has to be set before u16 and u32 decode the rest of the header.
    big_ = h[0] == 'M';
    if (!read(0, h, layout_.header)) {
        *reason = "the header runs past the end of the file (size " + std::to_string(size_) + ")";
        return false;
    }
    version_ = u16(h + 2);
    first_ = u32(h + 4);
    // Only 43 switches the layout. Other numbers are kept for version() and the file is read as
    // classic.
    return version_ != 43 || openBig(h, reason);
}

/* The rest of a BigTIFF header, whose first 8 bytes are in h. */
bool RawTiff::openBig(uint8_t *h, std::string *reason)
{
    // Reads the header again from the start, now 16 bytes; the caller's buffer must have room for
    // them.
    if (!read(0, h, kBigLayout.header)) {
        *reason =
            "the BigTIFF header runs past the end of the file (size " + std::to_string(size_) + ")";
        return false;
    }
    if (u16(h + 4) != 8 || u16(h + 6) != 0) {
        *reason = "bad BigTIFF header: offset size " + std::to_string(u16(h + 4)) +
            " and reserved word " + std::to_string(u16(h + 6)) + " (8 and 0 expected)";
        return false;
    }
    layout_ = kBigLayout;
    first_ = u64(h + 8);
    return true;
}

bool RawTiff::read(uint64_t offset, void *out, size_t n) const
{
    // Subtracting after the first test cannot wrap, while offset + n could. In a file of 100
    // bytes, a read of 8 at offset 96 fails because only 4 remain.
    if (offset > size_ || n > size_ - offset)
        return false;
    return fseeko(file_, off_t(offset), SEEK_SET) == 0 && fread(out, 1, n, file_) == n;
}

bool RawTiff::readAnyDirectory(uint64_t where, RawDirectory *dir, std::string *reason) const
{
    const RawLayout &l = layout_;
    dir->entries.clear();
    dir->next = 0;
    dir->offset = where;
    // Room for the largest item read here, a BigTIFF entry of 20 bytes.
    uint8_t b[20];
    if (!read(where, b, l.countWidth)) {
        *reason = pastTheEnd("the entry count", where, size_);
        return false;
    }
    const uint64_t n = word(b, l.countWidth);
    // Every read before entry i succeeded, so i * entrySize stays below the
    // file's size: a hostile count stops at the end instead of wrapping.
    for (uint64_t i = 0; i < n; i++) {
        uint64_t at = where + l.countWidth + l.entrySize * i;
        if (!read(at, b, l.entrySize)) {
            *reason = pastTheEnd(
                ("entry " + std::to_string(i) + " of " + std::to_string(n)).c_str(), at, size_);
            return false;
        }
        RawEntry e;
        e.tag = u16(b);
        e.type = u16(b + 2);
        e.count = word(b + 4, l.offsetWidth);
        // The field is kept undecoded, since its meaning depends on type and count: it holds
        // either the values or their offset. In a classic file the last 4 of its 8 bytes stay
        // zero.
        memcpy(e.field, b + 4 + l.offsetWidth, l.offsetWidth);
        dir->entries.push_back(e);
    }
    // A classic directory at offset 8 with 3 entries has its link at 8 + 2 + 3 * 12 = 46.
    uint64_t at = linkOf(where, n);
    if (!read(at, b, l.offsetWidth)) {
        *reason = pastTheEnd("the next-directory link", at, size_);
        return false;
    }
    dir->next = word(b, l.offsetWidth);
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

bool RawTiff::inField(const RawEntry &e) const
{
    unsigned width = typeWidth(e.type);
    // In a classic file two SHORTs fit, as 4 / 2 is 2; for a DOUBLE 4 / 8 is 0, so even one value
    // lies elsewhere.
    return width != 0 && e.count <= layout_.offsetWidth / width;
}

bool RawTiff::values(const RawEntry &e, uint32_t limit, std::vector<uint8_t> *out,
                     std::string *reason) const
{
    unsigned width = typeWidth(e.type);
    if (width == 0) {
        *reason = "unknown type " + std::to_string(e.type);
        return false;
    }
    // The limit is applied before the multiplication, so the buffer's size follows the caller's
    // limit and not the count in the file.
    size_t wanted = size_t(e.count < limit ? e.count : limit) * width;
    out->resize(wanted);
    if (inField(e)) {
        memcpy(out->data(), e.field, wanted);
        return true;
    }
    uint64_t at = valueOffset(e);
    // The whole array must lie in the file, even when the limit asks for only its first values;
    // the division keeps a huge count from wrapping.
    if (at > size_ || e.count > (size_ - at) / width || !read(at, out->data(), wanted)) {
        *reason = pastTheEnd("the value array", at, size_);
        return false;
    }
    return true;
}

bool RawTiff::linkType(uint16_t type)
{
    return type == LONG || type == IFD || type == LONG8 || type == IFD8;
}

bool RawTiff::links(const RawEntry &e, uint32_t limit, std::vector<uint64_t> *out,
                    std::string *reason) const
{
    assert(linkType(e.type));
    std::vector<uint8_t> b;
    if (!values(e, limit, &b, reason))
        return false;
    unsigned width = typeWidth(e.type);
    // Offsets are appended, and what the caller already had in out stays. The link types are 4 or
    // 8 bytes wide, which word() accepts.
    for (size_t i = 0; i < b.size(); i += width)
        out->push_back(word(b.data() + i, width));
    return true;
}

bool RawTiff::decode(const RawEntry &e, uint32_t limit, std::vector<double> *numbers,
                     std::vector<std::string> *texts, std::string *reason) const
{
    std::vector<uint8_t> b;
    if (!values(e, limit, &b, reason))
        return false;
    if (e.type == ASCII) {
        // Leaving out one final NUL avoids an empty text at the end: "ab", NUL, "cd", NUL gives n
        // = 5 and the texts "ab" and "cd". A text cut short by the limit has no terminator and is
        // still added, at i == n.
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
            // The bytes are put in order as unsigned first, then read as signed: 0xFFFE becomes
            // -2.
            v = int16_t(u16(p));
            break;
        case LONG:
        case IFD:
            v = u32(p);
            break;
        case SLONG:
            v = int32_t(u32(p));
            break;
        case LONG8:
        case IFD8:
            // A double holds integers exactly up to 2^53; larger values are rounded.
            v = double(u64(p));
            break;
        case SLONG8:
            v = double(int64_t(u64(p)));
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

uint64_t RawTiff::u64(const uint8_t *p) const
{
    // u32 already orders the bytes inside each half, so only the halves change places here.
    return big_ ? uint64_t(u32(p)) << 32 | u32(p + 4) : uint64_t(u32(p + 4)) << 32 | u32(p);
}

uint64_t RawTiff::word(const uint8_t *p, unsigned width) const
{
    assert(width == 2 || width == 4 || width == 8);
    return width == 2 ? u16(p) : width == 4 ? u32(p) : u64(p);
}

float RawTiff::floatAt(const uint8_t *p) const
{
    uint32_t bits = u32(p);
    float v;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    memcpy(&v, &bits, 4);
    return v;
}

double RawTiff::doubleAt(const uint8_t *p) const
{
    uint64_t bits = u64(p);
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

void RawTiff::put16(uint8_t *p, uint16_t v) const { putWord(p, v, 2); }

void RawTiff::put32(uint8_t *p, uint32_t v) const { putWord(p, v, 4); }

void RawTiff::putWord(uint8_t *p, uint64_t v, unsigned width) const
{
    assert(width == 2 || width == 4 || width == 8);
    // Byte i counts from the lowest. For 0x0102 in width 2, the 02 goes to p[1] in a big-endian
    // file and to p[0] in a little-endian one.
    for (unsigned i = 0; i < width; i++)
        p[big_ ? width - 1 - i : i] = uint8_t(v >> (8 * i));
}

std::string pastTheEnd(const char *what, uint64_t offset, uint64_t size)
{
    return std::string(what) + " at offset " + std::to_string(offset) +
        " runs past the end of the file (size " + std::to_string(size) + ")";
}
