// Texts that look like slips but are part of what files, dumps and callers
// see; each is kept on purpose, and this table makes a tidy-up fail here.
// (Pinned elsewhere already: the BigTIFF refusal and the client-procedure
// message in tests/core/open_test.cpp, "  Thresholding: " in the dump in
// tests/dir/dir_print_test.cpp, the zero-denominator text in
// tests/dir/dir_read_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "codecs/lzw/lzw_state.h"
#include "support/mem_stream.h"
#include "support/messages.h"
#include "support/open_handle.h"
#include "support/tiff_builder.h"

namespace {

std::string printed(TIFFHandle *h)
{
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    TIFFPrintDirectory(h, stream, 0);
    fclose(stream);
    std::string text(buffer, length);
    free(buffer);
    return text;
}

// A 150-character file name whose directory entries run past the end of
// the file; the file is read, not mapped.
std::string truncatedDirectoryMessage()
{
    std::vector<uint8_t> bytes = hexBytes("49 49 2a 00 08 00 00 00 00 10");
    bytes.resize(40, 0);
    MemStream stream(bytes);
    stream.allowMap = false;
    const std::string name(150, 'n');
    MessageCapture messages;
    TIFFHandle *h = stream.open("r", name.c_str());
    if (h != nullptr)
        TIFFClose(h);
    for (const Message &m : messages.errors)
        if (m.module == "TIFFFetchDirectory")
            return m.text;
    return messages.dump();
}

// A custom tag of type IFD, set by the caller and dumped.
std::string ifdValueLine()
{
    static const FieldInfo ifdTag[] = {
        {40013, 1, 1, IFD, FIELDBIT_CUSTOM, 1, 0, const_cast<char *>("IfdTag")}};
    TiffBuilder b;
    b.stripImage(1, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {0});
    OpenHandle f(b.build());
    if (f.h == nullptr || _TIFFMergeFieldInfo(f.h, ifdTag, 1) != 1 || !TIFFSetField(f.h, 40013, 8u))
        return "not set";
    const std::string dump = printed(f.h);
    const size_t at = dump.find("  IfdTag: ");
    return at == std::string::npos ? dump : dump.substr(at, dump.find('\n', at) - at);
}

std::string threshholdingName()
{
    OpenHandle f([] {
        TiffBuilder b;
        b.stripImage(1, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {0});
        return b.build();
    }());
    const FieldInfo *fi = f.h ? TIFFFieldWithTag(f.h, TAG_THRESHHOLDING) : nullptr;
    return fi != nullptr ? fi->name : "no record";
}

struct KeptText {
    const char *what;
    std::function<std::string()> produce;
    std::string expected;
};

const KeptText kKept[] = {
    {"tag 263 is spelled with two h", threshholdingName, "Threshholding"},
    {"IFD values print in decimal followed by \"lx\"", ifdValueLine, "  IfdTag: 0x8lx"},
    {"a short directory read names at most 100 characters of the file", truncatedDirectoryMessage,
     std::string(100, 'n') + ": Can not read TIFF directory"},
    {"the LZW code-table failure's module begins with a blank", [] { return kSetupDecodeModule; },
     " LZWSetupDecode"},
};

TEST(KeptTexts, OddButRequiredTextsStayAsTheyAre)
{
    for (const KeptText &k : kKept)
        EXPECT_EQ(k.produce(), k.expected) << k.what;
}

}  // namespace
