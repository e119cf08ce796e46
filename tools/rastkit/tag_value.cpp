// Parsing, checking and encoding tag values given on the command line.
#include "tag_value.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns text into a checked tag value, then hands that value on in one of two shapes.
// parseTagValue converts the text by the record's type and compares the count; the TagValue it
// fills goes either to librarySet, which passes it to TIFFSetField, or to encodeTagValue, which
// lays out file bytes. Numbers travel as doubles, which hold 32-bit integers exactly, while
// rationals also keep an exact fraction for the file form.
struct Range {
    double low, high;
};

// Bounds are inclusive. Those for FLOAT are the largest finite float, so that narrowing an
// accepted double to float later cannot overflow.
Range rangeOf(FieldType type)
{
    switch (type) {
    case BYTE:
    case UNDEFINED:
        return {0, 255};
    case SBYTE:
        return {-128, 127};
    case SHORT:
        return {0, 65535};
    case SSHORT:
        return {-32768, 32767};
    case SLONG:
        return {-2147483648.0, 2147483647.0};
    case FLOAT:
        return {-3.4028234663852886e38, 3.4028234663852886e38};
    case DOUBLE:
        return {-1.7976931348623157e308, 1.7976931348623157e308};
    default:
        return {0, 4294967295.0};  // LONG, IFD
    }
}

// Empty items are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty item, so
// parseNumbers refuses a stray comma instead of losing it.
std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(text.substr(start, comma - start));
    items.push_back(text.substr(start));
    return items;
}

/* A whole number, a decimal or "N/D" as an exact fraction. */
bool parseFraction(const std::string &s, bool isSigned, std::pair<int64_t, int64_t> *out)
{
    const char *p = s.c_str();
    char *end = nullptr;
    errno = 0;
    size_t slash = s.find('/');
    if (slash != std::string::npos) {
        long long n = strtoll(p, &end, 10);
        // The number must stop exactly at the slash, so "1.5/2" is refused.
        if (end != p + slash || errno)
            return false;
        long long d = strtoll(p + slash + 1, &end, 10);
        if (*end || errno || end == p + slash + 1 || d <= 0)
            return false;
        *out = {n, d};
    } else {
        size_t dot = s.find('.');
        size_t decimals = dot == std::string::npos ? 0 : s.size() - dot - 1;
        double v = strtod(p, &end);
        if (s.empty() || *end || errno || decimals > 9 || !std::isfinite(v))
            return false;
        // The digits after the point choose the denominator: "0.35" has two, so d becomes 100 and
        // the pair 35/100, reduced below to 7/20. Rounding removes the binary error in v * d.
        int64_t d = 1;
        for (size_t i = 0; i < decimals; i++)
            d *= 10;
        *out = {int64_t(std::llround(v * double(d))), d};
    }
    int64_t a = std::llabs(out->first), b = out->second;  // to lowest terms
    // Euclid's algorithm leaves the greatest common divisor in a. As the denominator is at least
    // 1, a cannot end as 0: 0/100 ends with 100 and becomes 0/1.
    while (b) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    out->first /= a;
    out->second /= a;
    // Limits apply after the reduction, so 6000000000/2 passes unsigned as 3000000000/1. Both
    // parts must fit the four bytes encodeTagValue gives each.
    int64_t high = isSigned ? 2147483647 : 4294967295;
    return out->first <= high && out->first >= (isSigned ? -2147483648LL : 0) &&
        out->second <= high;
}

// Appends to *out item by item and stops at the first bad one, so after false *out may hold the
// items before it.
bool parseNumbers(FieldType type, const std::string &text, TagValue *out, std::string *reason)
{
    bool fraction = type == RATIONAL || type == SRATIONAL;
    for (const std::string &item : splitCommas(text)) {
        if (fraction) {
            std::pair<int64_t, int64_t> f;
            if (!parseFraction(item, type == SRATIONAL, &f)) {
                *reason = "\"" + item + "\" is not a " + (type == SRATIONAL ? "signed " : "") +
                    "rational number (N, N.D or N/D)";
                return false;
            }
            // Both vectors grow together, because encodeTagValue looks up fractions by the index
            // of numbers.
            out->fractions.push_back(f);
            out->numbers.push_back(double(f.first) / double(f.second));
            continue;
        }
        bool integral = type != FLOAT && type != DOUBLE;
        char *end = nullptr;
        errno = 0;
        double v = integral ? double(strtoll(item.c_str(), &end, 10)) : strtod(item.c_str(), &end);
        Range r = rangeOf(type);
        if (item.empty() || *end || errno || v < r.low || v > r.high) {
            *reason = "\"" + item + "\" is not " +
                (integral ? "an integer from " + std::to_string(int64_t(r.low)) + " to " +
                         std::to_string(int64_t(r.high))
                          : std::string("a number in range"));
            return false;
        }
        out->numbers.push_back(v);
    }
    return true;
}

/* The count the record wants, or 0 for any. */
uint32_t wantedCount(const FieldInfo *info, uint16_t spp)
{
    // The per-sample marker is tested first because it stands for spp, not for a count of its own:
    // with spp 3 the tag needs three values.
    if (info->writeCount == COUNT_PER_SAMPLE || info->readCount == COUNT_PER_SAMPLE)
        return spp;
    return info->readCount > 0 ? uint32_t(info->readCount) : 0;
}

/* Values as the library holds them in memory: bytes, shorts, longs, floats
 * (rationals too) or doubles. */
std::vector<uint8_t> memoryForm(const TagValue &v)
{
    int size = _TIFFDataSize(v.info->type);
    std::vector<uint8_t> out(v.numbers.size() * size_t(size));
    for (size_t i = 0; i < v.numbers.size(); i++) {
        double n = v.numbers[i];
        uint8_t *p = out.data() + i * size_t(size);
        if (v.info->type == DOUBLE) {
            memcpy(p, &n, 8);
        } else if (v.info->type == FLOAT || v.info->type == RATIONAL || v.info->type == SRATIONAL) {
            float f = float(n);
            memcpy(p, &f, 4);
        } else if (size == 4) {
            // A negative double must pass through int32_t, since converting it straight to
            // unsigned is undefined; values above 2147483647 must not, as they don't fit int32_t.
            uint32_t u = n < 0 ? uint32_t(int32_t(n)) : uint32_t(n);
            memcpy(p, &u, 4);
        } else if (size == 2) {
            // int32_t holds both the SHORT and SSHORT ranges, and the narrowing keeps the bit
            // pattern: -1 is stored as 65535.
            uint16_t u = uint16_t(int32_t(n));
            memcpy(p, &u, 2);
        } else {
            *p = uint8_t(int32_t(n));
        }
    }
    return out;
}

}  // namespace

uint32_t TagValue::count() const
{
    // ASCII counts include the terminating null, so "abc" counts as 4.
    return info->type == ASCII ? uint32_t(text.size() + 1) : uint32_t(numbers.size());
}

bool parseTagValue(const FieldInfo *info, const std::string &text, uint16_t spp, TagValue *out,
                   std::string *reason)
{
    *out = TagValue();
    out->info = info;
    if (info->type == ASCII) {
        if (text.find('\0') != std::string::npos || text.size() > 65535) {
            *reason = "the text is too long";
            return false;
        }
        out->text = text;
    } else if (!parseNumbers(info->type, text, out, reason)) {
        return false;
    }
    uint32_t wanted = wantedCount(info, spp);
    // The message for text subtracts the terminator again: a wanted count of 20 asks for 19
    // characters.
    if (wanted && out->count() != wanted) {
        *reason = info->type == ASCII
            ? "needs a text of " + std::to_string(wanted - 1) + " characters"
            : "needs " + std::to_string(wanted) + " value" + (wanted > 1 ? "s" : "") + ", not " +
                std::to_string(out->count());
        return false;
    }
    return true;
}

// TIFFSetField is variadic, so nothing converts the arguments to what the tag expects; each branch
// has to pass the right number and types itself. The order matters, as the count-passing form is
// settled before the single-value and array forms.
bool librarySet(TIFFHandle *tif, const TagValue &v)
{
    const FieldInfo *fi = v.info;
    std::vector<uint8_t> mem = memoryForm(v);
    const std::vector<double> &n = v.numbers;
    bool integral =
        fi->type != FLOAT && fi->type != DOUBLE && fi->type != RATIONAL && fi->type != SRATIONAL;
    if (fi->type == ASCII)
        return fi->passCount ? TIFFSetField(tif, fi->tag, int(v.count()), v.text.c_str())
                             : TIFFSetField(tif, fi->tag, v.text.c_str());
    if (fi->passCount)
        return TIFFSetField(tif, fi->tag, int(n.size()), mem.data());
    // The tags whose two values are passed one by one.
    if (fi->tag == TAG_PAGE_NUMBER || fi->tag == TAG_HALFTONE_HINTS || fi->tag == TAG_DOT_RANGE ||
        fi->tag == TAG_YCBCR_SUBSAMPLING)
        return TIFFSetField(tif, fi->tag, int(n[0]), int(n[1]));
    // A lone value goes by value, an array by pointer. Going through int64_t lets a negative
    // integer wrap to its 32-bit pattern, and floating types and rationals go as double, as
    // variadic calls promote float anyway.
    if (n.size() == 1 && (fi->writeCount == 1 || fi->writeCount < 0))
        return integral ? TIFFSetField(tif, fi->tag, uint32_t(int64_t(n[0])))
                        : TIFFSetField(tif, fi->tag, n[0]);
    return TIFFSetField(tif, fi->tag, mem.data());
}

std::vector<uint8_t> encodeTagValue(const TagValue &v, bool big)
{
    std::vector<uint8_t> out;
    // Emits the low bytes of value in the chosen order: 300 in two bytes is 01 2C when big, 2C 01
    // otherwise.
    auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out.push_back(uint8_t(value >> (8 * (big ? bytes - 1 - i : i))));
    };
    FieldType type = v.info->type;
    if (type == ASCII) {
        out.assign(v.text.begin(), v.text.end());
        out.push_back(0);
        return out;
    }
    for (size_t i = 0; i < v.numbers.size(); i++) {
        double n = v.numbers[i];
        if (type == RATIONAL || type == SRATIONAL) {
            // Written from the exact fraction, not the quotient, numerator first.
            put(uint32_t(v.fractions[i].first), 4);
            put(uint32_t(v.fractions[i].second), 4);
        } else if (type == FLOAT) {
            float f = float(n);
            uint32_t bits;
            memcpy(&bits, &f, 4);
            put(bits, 4);
        } else if (type == DOUBLE) {
            uint64_t bits;
            memcpy(&bits, &n, 8);
            put(bits, 8);
        } else {
            // Sign extension to 64 bits keeps the low bytes right at each width: -2 in two bytes
            // gives FF FE in big-endian order.
            put(uint64_t(int64_t(n)), TIFFDataWidth(type));
        }
    }
    return out;
}
