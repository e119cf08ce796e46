/*
 * json.h - a small streaming JSON writer for the tool's machine-readable
 * output.  It places commas and indentation itself; texts from files are
 * escaped, and bytes that are not valid UTF-8 are replaced by U+FFFD, so
 * the output is valid JSON whatever a file holds.
 */
#ifndef RASTKIT_TOOL_JSON_H
#define RASTKIT_TOOL_JSON_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class JsonWriter {
  public:
    explicit JsonWriter(FILE *out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    /* The key of the next value in an object. */
    void key(const char *name);

    void number(double v);  // NaN and infinities become null
    void integer(int64_t v);
    void text(const std::string &s) { text(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }
    void text(const uint8_t *bytes, size_t n);
    void null();
    void boolean(bool v);

  private:
    void open(char c);
    void close(char c);
    void item();  // comma and line break before a value
    void newline();

    FILE *out_;
    std::vector<bool> hasItems_;  // one per open container
    bool afterKey_ = false;
};

/* The text as a JSON string literal, quotes included. */
std::string jsonQuoted(const uint8_t *bytes, size_t n);

#endif
