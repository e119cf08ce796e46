// Registration of the module's codecs: names, configured state, and that a
// second call registers nothing twice.
#include "image_fixture.h"

#include <string>

namespace {

int listedWithScheme(uint16_t scheme)
{
    CodecEntry *list = TIFFGetConfiguredCODECs();
    int n = 0;
    for (CodecEntry *e = list; e != nullptr && e->name != nullptr; e++)
        n += e->scheme == scheme;
    _TIFFfree(list);
    return n;
}

TEST(ExtraCodecsRegistry, RegistersEachSchemeOnceUnderItsBuiltInName)
{
    registerExtraCodecsOnce();
    const struct {
        uint16_t scheme;
        const char *name;
    } expected[] = {{COMPRESSION_DEFLATE, "Deflate"},
                    {COMPRESSION_ADOBE_DEFLATE, "AdobeDeflate"},
                    {COMPRESSION_JPEG, "JPEG"},
                    {COMPRESSION_OLD_JPEG, "Old-style JPEG"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(TIFFIsCODECConfigured(e.scheme), 1);
        const CodecEntry *found = TIFFFindCODEC(e.scheme);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found->name), e.name);
        // The registered entry and the built-in row it now makes configured.
        EXPECT_EQ(listedWithScheme(e.scheme), 2);
    }
    EXPECT_EQ(TIFFRegisterExtraCODECs(), 1);
    EXPECT_EQ(TIFFRegisterExtraCODECs(), 1);
    for (const auto &e : expected)
        EXPECT_EQ(listedWithScheme(e.scheme), 2) << e.name;
}

}  // namespace
