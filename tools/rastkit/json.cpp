// The JSON writer: structure, numbers and escaped texts.
#include "json.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

/* Length of the valid UTF-8 sequence at p (at most n bytes), or 0. */
size_t utf8Length(const uint8_t *p, size_t n)
{
    uint8_t c = p[0];
    // The lead byte gives the length: 0xe2 means 3. Below 0xc2 are continuation bytes and the
    // overlong leads 0xc0 and 0xc1; from 0xf5 on, the code point would pass U+10FFFF.
    size_t len = c < 0xc2 ? 0 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf5 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    for (size_t i = 1; i < len; i++)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0) || (c == 0xf0 && p[1] < 0x90) ||
        (c == 0xf4 && p[1] >= 0x90))
        return 0;
    return len;
}

}  // namespace

std::string jsonQuoted(const uint8_t *p, size_t n)
{
    std::string s = "\"";
    for (size_t i = 0; i < n;) {
        uint8_t c = p[i];
        if (c >= 0x80) {
            // A bad sequence costs one byte, not its claimed length, so what follows is kept: e2
            // 82 41 gives two U+FFFD and then "A".
            size_t len = utf8Length(p + i, n - i);
            if (len)
                s.append(reinterpret_cast<const char *>(p + i), len);
            else
                s += "\xef\xbf\xbd";  // U+FFFD for a byte that starts no valid sequence
            i += len ? len : 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += char(c);
        }
        i++;
    }
    return s + "\"";
}

void JsonWriter::newline()
{
    fputc('\n', out_);
    for (size_t i = 0; i < hasItems_.size(); i++)
        fputs("  ", out_);
}

void JsonWriter::item()
{
    // A value after its key stays on the key's line; key() has already written the comma and the
    // line break.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasItems_.empty()) {
        if (hasItems_.back())
            fputc(',', out_);
        hasItems_.back() = true;
        newline();
    }
}

void JsonWriter::open(char c)
{
    // Called before the push, so that the new container counts as an item of its parent.
    item();
    fputc(c, out_);
    hasItems_.push_back(false);
}

void JsonWriter::close(char c)
{
    bool had = hasItems_.back();
    // Popped before the line break, so that the bracket lines up with its parent. An empty
    // container skips the break and prints as {} or [].
    hasItems_.pop_back();
    if (had)
        newline();
    fputc(c, out_);
    if (hasItems_.empty())
        fputc('\n', out_);
}

void JsonWriter::key(const char *name)
{
    item();
    std::string k = jsonQuoted(reinterpret_cast<const uint8_t *>(name), strlen(name));
    fprintf(out_, "%s: ", k.c_str());
    afterKey_ = true;
}

void JsonWriter::number(double v)
{
    // null() calls item() itself, so this must return before the call below.
    if (!std::isfinite(v))
        return null();
    item();
    char buf[32];
    // 0.1 survives 15 digits, while 0.1 + 0.2 needs 17 and prints as 0.30000000000000004.
    snprintf(buf, sizeof buf, "%.15g", v);
    if (strtod(buf, nullptr) != v)  // the shortest form that reads back the same
        snprintf(buf, sizeof buf, "%.17g", v);
    fputs(buf, out_);
}

void JsonWriter::integer(int64_t v)
{
    item();
    fprintf(out_, "%" PRId64, v);
}

void JsonWriter::text(const uint8_t *bytes, size_t n)
{
    item();
    fputs(jsonQuoted(bytes, n).c_str(), out_);
}

void JsonWriter::null()
{
    item();
    fputs("null", out_);
}

void JsonWriter::boolean(bool v)
{
    item();
    fputs(v ? "true" : "false", out_);
}
