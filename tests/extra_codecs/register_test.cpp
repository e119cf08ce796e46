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
        int listed; /* with the built-in row, where there is one */
    } expected[] = {{COMPRESSION_DEFLATE, "Deflate", 2},
                    {COMPRESSION_ADOBE_DEFLATE, "AdobeDeflate", 2},
                    {COMPRESSION_JPEG, "JPEG", 2},
                    {COMPRESSION_OLD_JPEG, "Old-style JPEG", 2},
                    {COMPRESSION_ZSTD, "ZSTD", 1}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(TIFFIsCODECConfigured(e.scheme), 1);
        const CodecEntry *found = TIFFFindCODEC(e.scheme);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found->name), e.name);
        // The registered entry and the built-in row it now makes configured.
        EXPECT_EQ(listedWithScheme(e.scheme), e.listed);
    }
    EXPECT_EQ(TIFFRegisterExtraCODECs(), 1);
    EXPECT_EQ(TIFFRegisterExtraCODECs(), 1);
    for (const auto &e : expected)
        EXPECT_EQ(listedWithScheme(e.scheme), e.listed) << e.name;
}

}  // namespace
