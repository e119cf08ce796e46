// The error and warning channels: handler order and arguments, setters,
// silencing, the default handlers' exact stderr output, the checked
// allocations and the version banner.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/handle.h"
#include "core/messages.h"
#include "core/report.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// Replaces the library's message handlers with ones that log into this list, or lets the default
// handlers write to a redirected stderr, and compares the resulting text. Both recording handlers
// append to the same list, which makes the order of their calls visible. The setters take no
// handle, so a handler left installed would affect later tests; Handlers therefore saves and
// restores them. The last tests check the version banner and the checked allocations, whose
// refusals arrive as error reports.
std::vector<std::string> calls;

// Text longer than 255 characters is cut off. The argument list is used up here, so a caller must
// not read it again afterwards.
std::string formatted(const char *format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

void plainHandler(const char *module, const char *format, va_list args)
{
    calls.push_back(std::string("plain ") + (module ? module : "-") + " " +
                    formatted(format, args));
}

// The pointer is logged as text through %p, so an expected string must spell it the way the C
// library prints it.
void extHandler(void *clientData, const char *module, const char *format, va_list args)
{
    char cd[32];
    snprintf(cd, sizeof cd, "%p", clientData);
    calls.push_back(std::string("ext ") + cd + " " + (module ? module : "-") + " " +
                    formatted(format, args));
}

// Installs the given handlers on both channels for one test, restoring after.
struct Handlers {
    ErrorHandler e, w;
    ErrorHandlerExt ee, we;
    Handlers(ErrorHandler plain, ErrorHandlerExt ext)
    {
        // Emptied on every construction, so a test sees only what was logged since its latest
        // Handlers was built.
        calls.clear();
        e = TIFFSetErrorHandler(plain);
        w = TIFFSetWarningHandler(plain);
        ee = TIFFSetErrorHandlerExt(ext);
        we = TIFFSetWarningHandlerExt(ext);
    }
    // Nested objects unwind in reverse order: the inner one puts back the outer one's handlers,
    // and the outer one then puts back those from before the test.
    ~Handlers()
    {
        TIFFSetErrorHandler(e);
        TIFFSetWarningHandler(w);
        TIFFSetErrorHandlerExt(ee);
        TIFFSetWarningHandlerExt(we);
    }
};

// Runs `body` with stderr redirected to a temporary file; returns what it wrote.
template <typename F> std::string captureStderr(F body)
{
    // Text still buffered has to reach the real stderr before the switch. The flush after the body
    // likewise pushes its output into the file before descriptor 2 is put back.
    fflush(stderr);
    FILE *tmp = tmpfile();
    // Keeps the original stderr reachable, because the dup2 below replaces what descriptor 2
    // refers to.
    int saved = dup(2);
    dup2(fileno(tmp), 2);
    body();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    // Descriptor 2 shared its file position with tmp, so the position is now at the end of the
    // captured text and must go back to the start before reading.
    rewind(tmp);
    for (int c; (c = fgetc(tmp)) != EOF;)
        out += char(c);
    fclose(tmp);
    return out;
}

TEST(Messages, DefaultHandlersAreTheStderrWriters)
{
    // A setter returns the handler it replaces, so installing null is the way to see the default.
    // The next call puts it back and must return that null.
    ErrorHandler previous = TIFFSetErrorHandler(nullptr);
    EXPECT_EQ(previous, &unixErrorHandler);
    EXPECT_EQ(TIFFSetErrorHandler(previous), nullptr);
    previous = TIFFSetWarningHandler(nullptr);
    EXPECT_EQ(previous, &unixWarningHandler);
    TIFFSetWarningHandler(previous);
    // No client-data handler is installed by default: null goes in, null comes out, and nothing
    // has to be restored.
    EXPECT_EQ(TIFFSetErrorHandlerExt(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandlerExt(nullptr), nullptr);
}

TEST(Messages, DefaultHandlerOutputIsExact)
{
    // A null module drops the prefix together with its colon, while the word Warning and the
    // closing full stop stay.
    std::string out = captureStderr([] {
        TIFFErrorExt(nullptr, "TIFFReadDirectory", "%s: bad %d", "a.tif", 7);
        TIFFWarningExt(nullptr, "TIFFReadDirectory", "odd value %u", 3u);
        TIFFWarning(nullptr, "no module");
        TIFFError(nullptr, "plain");
    });
    EXPECT_EQ(out,
              "TIFFReadDirectory: a.tif: bad 7.\n"
              "TIFFReadDirectory: Warning, odd value 3.\n"
              "Warning, no module.\n"
              "plain.\n");
}

TEST(Messages, PlainHandlerRunsFirstThenClientDataHandlerWithAllValues)
{
    Handlers h(plainHandler, extHandler);
    // An arbitrary value that the handlers only print and never dereference.
    void *d = reinterpret_cast<void *>(0x1234);
    TIFFErrorExt(d, "M", "value %d and %s", 5, "text");
    TIFFWarningExt(d, "W", "%d", 6);
    TIFFError("E", "%d", 7);  // no client data: the ext handler sees null
    std::vector<std::string> expected = {
        "plain M value 5 and text",
        "ext 0x1234 M value 5 and text",
        "plain W 6",
        "ext 0x1234 W 6",
        "plain E 7",
    };
    // The text for a null pointer under %p differs between C libraries, so it is formatted here
    // the same way extHandler does it.
    char nullText[32];
    snprintf(nullText, sizeof nullText, "%p", static_cast<void *>(nullptr));
    expected.push_back(std::string("ext ") + nullText + " E 7");
    EXPECT_EQ(calls, expected);
}

// The library's own reports reach the handlers exactly as a direct call
// would: the prefixed forms keep "%s: " in the format and pass the file
// name as its first value, so a handler that filters by format still works.
std::vector<std::string> rawFormats;

void rawExtHandler(void *clientData, const char *module, const char *format, va_list args)
{
    rawFormats.push_back(std::string(module) + "|" + format);
    extHandler(clientData, module, format, args);
}

TEST(Messages, LibraryReportsKeepFormatValuesAndClientData)
{
    Handlers h(nullptr, rawExtHandler);
    rawFormats.clear();
    TIFFHandle handle{};
    handle.fileName = const_cast<char *>("r.tif");
    handle.clientData = reinterpret_cast<void *>(0x99);
    // RK_FAIL and RK_WARN put the file name in front, while reportError and reportWarning pass the
    // format on as given. The error forms yield 0.
    EXPECT_EQ(RK_FAIL(&handle, "M", "Bad value %d for \"%s\" tag", -1, "Artist"), 0);
    EXPECT_EQ(rk::reportError(&handle, handle.fileName, "Invalid RowsPerStrip 0"), 0);
    RK_WARN(&handle, "W", "no values");
    rk::reportWarning(&handle, "W", "%u left", 3u);
    EXPECT_EQ(
        rawFormats,
        (std::vector<std::string>{"M|%s: Bad value %d for \"%s\" tag",
                                  "r.tif|Invalid RowsPerStrip 0", "W|%s: no values", "W|%u left"}));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"ext 0x99 M r.tif: Bad value -1 for \"Artist\" tag",
                                        "ext 0x99 r.tif Invalid RowsPerStrip 0",
                                        "ext 0x99 W r.tif: no values", "ext 0x99 W 3 left"}));
}

TEST(Messages, NullHandlersSilenceTheirHalf)
{
    Handlers h(nullptr, extHandler);
    // Capturing stderr shows that a null plain handler means silence and not a return to the
    // default writer.
    std::string out = captureStderr([] { TIFFErrorExt(nullptr, "M", "only ext"); });
    EXPECT_EQ(out, "");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("only ext"), std::string::npos);

    // Building this second object also empties the log, so the earlier report cannot upset the
    // final check.
    Handlers none(nullptr, nullptr);
    out = captureStderr([] {
        TIFFError("M", "nothing");
        TIFFWarning("M", "nothing");
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(calls.empty());
}

TEST(Messages, VersionBannerStartsWithTheNameLine)
{
    std::string banner = TIFFGetVersion();
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(banner.rfind("VELLUM, Version 3.9.4\n", 0), 0u);
    // Starts at 1 because the last line has no newline after it: two newlines make three lines.
    size_t lines = 1;
    for (char c : banner)
        lines += c == '\n';
    EXPECT_EQ(lines, 3u);
}

TEST(CheckedAlloc, RefusesZeroOverflowAndOversizedRequests)
{
    struct Case {
        uint32_t count, size;
        const char *text;
    };
    // The last two rows are about the product: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits,
    // and 0x40000000 * 2 is 2^31, which fits an unsigned 32-bit number but is negative as a signed
    // one.
    const Case cases[] = {
        {0, 4, "Failed to allocate memory for strip offsets (0 elements of 4 bytes each)"},
        {4, 0, "Failed to allocate memory for strip offsets (4 elements of 0 bytes each)"},
        {65536, 65536,
         "Failed to allocate memory for strip offsets (65536 elements of 65536 bytes each)"},
        {0x40000000, 2,
         "Failed to allocate memory for strip offsets (1073741824 elements of 2 bytes each)"},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        EXPECT_EQ(_TIFFCheckMalloc(nullptr, c.count, c.size, "strip offsets"), nullptr);
        EXPECT_TRUE(messages.hasError(c.text)) << messages.dump();
    }
}

TEST(CheckedAlloc, ReportsUnderTheFileNameAndKeepsTheOldBlock)
{
    MemStream stream(hexBytes("49 49 2a 00 00 00 00 00"));
    MessageCapture messages;
    TIFFHandle *handle = stream.open("rh", "pic.tif");
    ASSERT_NE(handle, nullptr) << messages.dump();

    uint8_t *block = static_cast<uint8_t *>(_TIFFCheckMalloc(handle, 4, 2, "rows"));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 8; i++)
        block[i] = uint8_t(i);
    // The product is 2^33, whose low 32 bits are 0. Multiplying without a check would turn this
    // into a request for zero bytes.
    EXPECT_EQ(_TIFFCheckRealloc(handle, block, 0x80000000u, 4, "rows"), nullptr);
    EXPECT_TRUE(messages.hasError(
        "Failed to allocate memory for rows (2147483648 elements of 4 bytes each)", "pic.tif"))
        << messages.dump();
    uint8_t *grown = static_cast<uint8_t *>(_TIFFCheckRealloc(handle, block, 8, 2, "rows"));
    ASSERT_NE(grown, nullptr);  // the refused call left the block valid and intact
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(grown[i], i);
    _TIFFfree(grown);
    TIFFCleanup(handle);
}

}  // namespace
