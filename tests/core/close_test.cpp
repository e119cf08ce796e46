// Closing a file whose final flush fails: TIFFClose cannot return the
// failure, so it is reported, and only once, by whoever found it.
#include <gtest/gtest.h>

#include <functional>

#include "core/handle.h"
#include "support/fault_stream.h"
#include "support/messages.h"

namespace {

// Writes a one-row image, then makes the flush inside TIFFClose fail in one of two ways and counts
// the errors that come out. A failing write is reported by the code that appends the strip, so the
// close must add nothing to it. A codec hook that just returns 0 reports nothing itself, so
// TIFFClose must speak up.
TEST(Close, AFailedFinalFlushIsReportedOnce)
{
    struct Case {
        const char *what;
        std::function<void(FaultStream &, TIFFHandle *)> fail;
        const char *text, *module;
    } cases[] = {
        {"the write fails and says so",
         [](FaultStream &s, TIFFHandle *) { s.arm(IoCall::Write, 1, IoFault::DiskFull); },
         "Write error at scanline 1", "TIFFAppendToStrip"},
        {"the codec fails without a word: the close says it",
         [](FaultStream &, TIFFHandle *h) { h->postEncode = [](TIFFHandle *) { return 0; }; },
         "fault.tif: Cannot flush the file; its last image may be incomplete", "TIFFClose"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FaultStream s;
        TIFFHandle *h = s.open("w");
        ASSERT_NE(h, nullptr);
        TIFFSetField(h, TAG_IMAGE_WIDTH, 4u);
        TIFFSetField(h, TAG_IMAGE_LENGTH, 1u);
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
        uint8_t row[4] = {1, 2, 3, 4};
        ASSERT_EQ(TIFFWriteScanline(h, row, 0, 0), 1);
        // The row has to be accepted before the failure is set up, and capturing starts only
        // afterwards, so that the messages counted are those of the close alone.
        c.fail(s, h);
        MessageCapture messages;
        TIFFClose(h);
        EXPECT_EQ(messages.errors.size(), 1u) << messages.dump();
        EXPECT_TRUE(messages.hasError(c.text, c.module)) << messages.dump();
    }
}

}  // namespace
