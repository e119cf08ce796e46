// Shared pieces of the rastkit tool: messages, arguments, safe output, progress.
#include "cli.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void printMessage(const char *kind, const char *module, const char *format, va_list ap)
{
    fputs("rastkit: ", stderr);
    if (kind)
        fputs(kind, stderr);
    if (module)
        fprintf(stderr, "%s: ", module);
    vfprintf(stderr, format, ap);
    fputc('\n', stderr);
}

void onError(const char *module, const char *format, va_list ap)
{
    printMessage(nullptr, module, format, ap);
}

void onWarning(const char *module, const char *format, va_list ap)
{
    printMessage("warning: ", module, format, ap);
}

}  // namespace

void installMessageHandlers()
{
    TIFFSetErrorHandler(onError);
    TIFFSetWarningHandler(onWarning);
}

void fail(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    printMessage(nullptr, nullptr, format, ap);
    va_end(ap);
}

Args::Args(int argc, char **argv, int first)
{
    for (int i = first; i < argc; i++)
        items_.emplace_back(argv[i]);
}

bool Args::flag(const std::string &name)
{
    for (size_t i = 0; i < items_.size(); i++)
        if (items_[i] == name) {
            items_.erase(items_.begin() + long(i));
            return true;
        }
    return false;
}

bool Args::value(const std::string &name, std::string *out)
{
    for (size_t i = 0; i < items_.size(); i++) {
        if (items_[i] == name) {
            if (i + 1 >= items_.size())
                throw UsageError{name + " needs a value"};
            *out = items_[i + 1];
            items_.erase(items_.begin() + long(i), items_.begin() + long(i) + 2);
            return true;
        }
        if (items_[i].rfind(name + "=", 0) == 0) {
            *out = items_[i].substr(name.size() + 1);
            items_.erase(items_.begin() + long(i));
            return true;
        }
    }
    return false;
}

std::vector<std::string> Args::positional()
{
    for (const std::string &s : items_)
        if (s.size() > 1 && s[0] == '-')
            throw UsageError{"unknown option " + s};
    return items_;
}

unsigned long parseNumber(const std::string &text, const char *what)
{
    char *end = nullptr;
    errno = 0;
    unsigned long v = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || text[0] == '-')
        throw UsageError{std::string("bad ") + what + " \"" + text + "\""};
    return v;
}

std::vector<unsigned> parsePages(const std::string &text)
{
    std::vector<unsigned> pages;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t dash = item.find('-');
        unsigned long a = parseNumber(item.substr(0, dash), "page list");
        unsigned long b =
            dash == std::string::npos ? a : parseNumber(item.substr(dash + 1), "page list");
        if (b < a || b > 0xfffe)
            throw UsageError{"bad page list \"" + text + "\""};
        for (unsigned long p = a; p <= b; p++)
            pages.push_back(unsigned(p));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return pages;
}

SafeOutput::SafeOutput(std::string path) : path_(std::move(path))
{
    temp_ = path_ + ".tmp-" + std::to_string(getpid());
}

SafeOutput::~SafeOutput()
{
    if (!done_)
        unlink(temp_.c_str());
}

bool SafeOutput::commit()
{
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        fail("%s: cannot rename into place: %s", path_.c_str(), strerror(errno));
        return false;
    }
    done_ = true;
    return true;
}

Progress::Progress(const char *what, unsigned long total)
    : what_(what), total_(total), shown_(total > 300 && isatty(STDERR_FILENO))
{}

void Progress::step()
{
    if (!shown_)
        return;
    done_++;
    int percent = int(done_ * 100 / total_);
    if (percent != lastPercent_) {
        fprintf(stderr, "\r%s: %3d%%", what_, percent);
        lastPercent_ = percent;
    }
}

Progress::~Progress()
{
    if (shown_ && lastPercent_ >= 0)
        fputs("\r\033[K", stderr);
}
