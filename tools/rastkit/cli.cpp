// Shared pieces of the rastkit tool: messages, arguments, input, progress.
#include "cli.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives the subcommands one way to report, take arguments apart, open input and show progress.
// Library messages arrive through onError() and onWarning(), the tool's own through fail(), and
// printMessage() writes them to stderr. Errors are counted even when nothing is printed, so
// errorCount() does not depend on what was muted. A command takes its options out of Args first
// and calls positional() last, because an option still left by then is refused as unknown.
std::atomic<unsigned> gErrors{0};
std::atomic<const void *> gMuted{nullptr};
bool gQuiet = false, gSilent = false;

void printMessage(const char *kind, const char *module, const char *format, va_list ap)
{
    // One buffered line, so that messages of worker threads do not interleave.
    char line[2048];
    // snprintf returns the length it wanted, not what fitted, so n can pass the end of the buffer.
    // Each append tests n first; an overlong module name gives a cut line, not a write past the
    // array.
    int n = snprintf(line, sizeof line, "rastkit: %s", kind ? kind : "");
    if (module && n >= 0 && size_t(n) < sizeof line)
        n += snprintf(line + n, sizeof line - size_t(n), "%s: ", module);
    if (n >= 0 && size_t(n) < sizeof line)
        vsnprintf(line + n, sizeof line - size_t(n), format, ap);
    fprintf(stderr, "%s\n", line);
}

void onError(void *clientData, const char *module, const char *format, va_list ap)
{
    // Counted before the mute test, so a hidden error still shows in errorCount(). A null
    // clientData is never muted, as null in gMuted means that nothing is.
    gErrors++;
    if (gSilent || (clientData && clientData == gMuted.load()))
        return;
    printMessage(nullptr, module, format, ap);
}

void onWarning(void *clientData, const char *module, const char *format, va_list ap)
{
    if (gQuiet || gSilent || (clientData && clientData == gMuted.load()))
        return;
    printMessage("warning: ", module, format, ap);
}

}  // namespace

void installMessageHandlers(bool quiet)
{
    gQuiet = quiet;
    // Only the handlers with client data, which tell the output's messages apart.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(onError);
    TIFFSetWarningHandlerExt(onWarning);
}

void fail(const char *format, ...)
{
    gErrors++;
    if (gSilent)
        return;
    va_list ap;
    va_start(ap, format);
    printMessage(nullptr, nullptr, format, ap);
    va_end(ap);
}

unsigned errorCount() { return gErrors.load(); }

void muteMessagesOf(const void *clientData) { gMuted = clientData; }

void silenceMessages(bool silent) { gSilent = silent; }

Args::Args(int argc, char **argv, int first)
{
    for (int i = first; i < argc; i++)
        items_.emplace_back(argv[i]);
}

// Removes the first match only: a flag given twice leaves its second copy for positional() to
// refuse.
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
            // The item after the name is taken whatever it looks like, even with a leading dash;
            // only a missing one is an error.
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
    // strtoul accepts "-1" and wraps it to a huge value, and reads an empty text as 0, so both are
    // refused by hand. errno was cleared above because strtoul sets it only on overflow.
    if (text.empty() || *end || errno || text[0] == '-')
        throw UsageError{std::string("bad ") + what + " \"" + text + "\""};
    return v;
}

std::vector<unsigned> parsePages(const std::string &text)
{
    std::vector<unsigned> pages;
    size_t start = 0;
    // With <=, an empty text or a trailing comma still yields one empty item, which parseNumber()
    // refuses. "0,2-4" gives the items "0" (a = b = 0) and "2-4" (a = 2, b = 4). Order and
    // duplicates are kept.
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

unsigned parseThreads(Args &args)
{
    std::string v;
    if (args.value("--threads", &v)) {
        unsigned long n = parseNumber(v, "thread count");
        if (n < 1 || n > 64)
            throw UsageError{"--threads takes 1 to 64"};
        return unsigned(n);
    }
    // May be 0 when the number is unknown, hence the lower bound of 1.
    unsigned cores = std::thread::hardware_concurrency();
    return cores < 1 ? 1 : cores > 16 ? 16 : cores;
}

TIFFHandle *openInput(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("%s: cannot open: %s", path.c_str(), strerror(errno));
        return nullptr;
    }
    TIFFHandle *tif = TIFFFdOpenBig(fd, path.c_str(), "r");
    if (!tif)
        close(fd);
    return tif;
}

Progress::Progress(const char *what, unsigned long total)
    : what_(what), total_(total), shown_(total > 300 && isatty(STDERR_FILENO))
{}

void Progress::step()
{
    if (!shown_)
        return;
    done_++;
    // total_ cannot be 0 here, since shown_ needs more than 300 steps. With 1000 steps the line is
    // redrawn every tenth step.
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
