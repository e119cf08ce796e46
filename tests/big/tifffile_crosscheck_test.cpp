// Cross-checks with an independent implementation: tifffile (Debian's
// python3-tifffile) writes BigTIFF files that the 64-bit opens read, and
// reads the BigTIFF files they write; both sides compare samples and tags.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "big/big_image.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#ifdef RK_HAVE_EXTRA_CODECS
#include "rastkit_codecs.h"
#endif

namespace {

/* Debian installs the module for its own interpreter. */
constexpr char kPython[] = "/usr/bin/python3";

/* Samples of both sides: sampleAt(page, 8, x, y) of big_image.h. */
constexpr char kScript[] = R"PY(
import sys, numpy, tifffile
def image(page, h, w):
    y, x = numpy.mgrid[0:h, 0:w]
    return ((x * 3 + y * 7 + page * 11) & 0xFF).astype(numpy.uint8)
mode, path = sys.argv[1], sys.argv[2]
shapes = [(40, 64, None), (48, 64, (16, 16))]
if mode == 'write':
    compression = sys.argv[3]
    byteorder = sys.argv[4]
    for page, (h, w, tile) in enumerate(shapes):
        tifffile.imwrite(path, image(page, h, w), bigtiff=True, append=page > 0, tile=tile,
                         compression=None if compression == 'none' else compression,
                         byteorder=byteorder, software='tifffile-check', photometric='minisblack',
                         metadata=None)
else:
    with tifffile.TiffFile(path) as tif:
        assert tif.is_bigtiff, 'not BigTIFF'
        assert len(tif.pages) == 2, len(tif.pages)
        for page, (h, w, tile) in enumerate(shapes):
            p = tif.pages[page]
            assert p.tags['Software'].value == 'rastkit-check', p.tags['Software'].value
            assert int(p.compression) == int(sys.argv[3]), p.compression
            assert (p.tilewidth, p.tilelength) == (tile or (0, 0)), (p.tilewidth, p.tilelength)
            assert numpy.array_equal(p.asarray(), image(page, h, w)), 'samples of page %d' % page
    print('ok')
)PY";

// These must match shapes in kScript, which lists height before width: (40, 64, None) there is
// {64, 40, 0, 0} here. The index is the page number on both sides.
const PageShape kShapes[] = {{64, 40, 0, 0}, {64, 48, 16, 16}};

// Returns 0 only if the script ran to its end. A failed assert or import in Python gives a nonzero
// status, and a script file that cannot be written gives -1. The arguments pass through a shell,
// so callers quote special characters themselves.
int runPython(const TempDir &dir, const std::string &args)
{
    const std::string script = dir.file("check.py");
    FILE *f = fopen(script.c_str(), "w");
    if (f == nullptr)
        return -1;
    fputs(kScript, f);
    // Closing flushes the script to disk before the interpreter opens it.
    fclose(f);
    return system((std::string(kPython) + " " + script + " " + args).c_str());
}

// One combination for both directions: the name goes to tifffile when it writes, while the numeric
// code is compared with the tag on reading, here and in the script.
struct Variant {
    const char *tifffileName; /* compression argument of tifffile */
    uint16_t compression;
    const char *byteOrder; /* '<' or '>' */
};

const Variant kVariants[] = {
    {"none", COMPRESSION_NONE, "<"},
    {"none", COMPRESSION_NONE, ">"},
    {"zlib", COMPRESSION_ADOBE_DEFLATE, "<"},
    {"zlib", COMPRESSION_ADOBE_DEFLATE, ">"},
};

// Besides answering, this registers the module's codecs, so both tests call it before they open a
// file. Without the module only the two uncompressed variants run.
bool available(const Variant &v)
{
#ifdef RK_HAVE_EXTRA_CODECS
    TIFFRegisterExtraCODECs();
    return true;
#else
    return v.compression == COMPRESSION_NONE;
#endif
}

TEST(TifffileCrossCheck, TifffileWritesTheLibraryReads)
{
    TempDir dir("rk-big-tifffile");
    for (const Variant &v : kVariants) {
        if (!available(v))
            continue;
        SCOPED_TRACE(std::string(v.tifffileName) + v.byteOrder);
        const std::string path = dir.file("from_tifffile.tif");
        // Variants share this name, so the old file is removed to keep a run that wrote nothing
        // from passing on the previous variant's output.
        remove(path.c_str());
        // The byte order is put in single quotes because the shell would take a bare < or > as a
        // redirection.
        ASSERT_EQ(runPython(dir,
                            std::string("write ") + path + " " + v.tifffileName + " '" +
                                v.byteOrder + "'"),
                  0);
        MessageCapture messages;
        TIFFHandle *h = TIFFOpenBig(path.c_str(), "r");
        ASSERT_NE(h, nullptr) << messages.dump();
        EXPECT_EQ(TIFFIsBigTIFF(h), 1);
        EXPECT_EQ(TIFFIsBigEndian(h), v.byteOrder[0] == '>');
        // The files hold 8-bit samples in the pattern that expectPageData checks, so a case built
        // here stands in for an entry of the codec table.
        const CodecCase c = {v.tifffileName, v.compression, 8, 0, true};
        for (int page = 0; page < 2; page++) {
            ASSERT_EQ(TIFFSetDirectory(h, uint16_t(page)), 1);
            uint16_t compression = 0;
            EXPECT_TRUE(TIFFGetField(h, TAG_COMPRESSION, &compression));
            EXPECT_EQ(compression, v.compression);
            char *software = nullptr;
            ASSERT_TRUE(TIFFGetField(h, TAG_SOFTWARE, &software));
            EXPECT_STREQ(software, "tifffile-check");
            expectPageData(h, page, c, kShapes[page]);
        }
        TIFFClose(h);
    }
}

TEST(TifffileCrossCheck, TheLibraryWritesTifffileReads)
{
    TempDir dir("rk-big-tifffile");
    for (const Variant &v : kVariants) {
        if (!available(v))
            continue;
        SCOPED_TRACE(std::string(v.tifffileName) + v.byteOrder);
        const std::string path = dir.file("from_rastkit.tif");
        TIFFHandle *h = TIFFOpenBig(path.c_str(), v.byteOrder[0] == '>' ? "w8b" : "w8");
        ASSERT_NE(h, nullptr);
        const CodecCase c = {v.tifffileName, v.compression, 8, 0, true};
        // TIFFWriteDirectory finishes a page and starts an empty one, so the tags, Software
        // included, are set again for the second page. The script looks for this exact Software
        // text on both pages.
        for (int page = 0; page < 2; page++) {
            setPageTags(h, c, kShapes[page]);
            TIFFSetField(h, TAG_SOFTWARE, "rastkit-check");
            ASSERT_TRUE(writePageData(h, page, c, kShapes[page]));
            ASSERT_EQ(TIFFWriteDirectory(h), 1);
        }
        // The file has to be closed before Python opens it, so that everything written has reached
        // the disk.
        TIFFClose(h);
        // The script compares the compression as a number, so the code is passed and not the name:
        // 1 for uncompressed data, 8 for Adobe Deflate.
        EXPECT_EQ(runPython(dir, "read " + path + " " + std::to_string(v.compression)), 0);
    }
}

}  // namespace
