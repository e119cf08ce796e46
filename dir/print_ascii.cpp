/*
 * print_ascii.cpp - writing text with its non-printable characters escaped,
 * for the directory dump and the codecs' print hooks: printable ASCII as
 * is, the common control characters as backslash letters, every other byte
 * as a backslash and three octal digits.
 */
#include "core/handle.h"

namespace {

struct Escape {
    char character;
    char letter;
};

constexpr Escape kEscapes[] = {{'\t', 't'}, {'\b', 'b'}, {'\r', 'r'}, {'\n', 'n'}, {'\v', 'v'}};

/* The printable range of the POSIX locale, whatever locale is in force. */
bool printable(unsigned char c) { return c >= ' ' && c <= '~'; }

}  // namespace

extern "C" {

void _TIFFprintAscii(FILE *stream, const char *text)
{
    for (const char *cp = text; *cp != '\0'; cp++) {
        const unsigned char c = static_cast<unsigned char>(*cp);
        if (printable(c)) {
            fputc(c, stream);
            continue;
        }
        const Escape *escape = nullptr;
        for (const Escape &e : kEscapes) {
            if (e.character == *cp)
                escape = &e;
        }
        if (escape != nullptr)
            fprintf(stream, "\\%c", escape->letter);
        else
            fprintf(stream, "\\%03o", unsigned(c));
    }
}

void _TIFFprintAsciiTag(FILE *stream, const char *name, const char *value)
{
    fprintf(stream, "  %s: \"", name);
    _TIFFprintAscii(stream, value);
    fputs("\"\n", stream);
}

}  // extern "C"
