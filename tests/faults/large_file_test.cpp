// Files at the 4 GiB limit of classic TIFF: a sparse file on disk past it,
// and an append whose directory would cross it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "faults/fixtures.h"
#include "support/messages.h"
#include "support/temp_dir.h"

namespace {

/* A classic TIFF followed by trailing data up to 4 GiB + 100: every offset
 * of its structures is below 4 GiB, so it must open and read. */
TEST(LargeFiles, TrailingDataPastFourGiBKeepsTheFileReadable)
{
    const Layout &l = kLayouts[0];
    const std::vector<uint8_t> file = makeFile(l, 1);
    TempDir dir("rk-large");
    const std::string path = dir.file("large.tif");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const bool made = write(fd, file.data(), file.size()) == ssize_t(file.size()) &&
        ftruncate(fd, off_t(1) << 32 | 100) == 0;
    close(fd);
    ASSERT_TRUE(made);
    MessageCapture messages;
    for (const char *mode : {"r", "rm"}) {
        TIFFHandle *h = TIFFOpen(path.c_str(), mode);
        EXPECT_NE(h, nullptr) << mode << "\n" << messages.dump();
        if (h == nullptr)
            continue;
        std::vector<uint8_t> strip(size_t(TIFFStripSize(h)));
        EXPECT_EQ(TIFFReadEncodedStrip(h, 0, strip.data(), int32_t(strip.size())),
                  int32_t(strip.size()));
        const std::vector<uint8_t> row = pageRow(l, 0, 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), strip.begin())) << mode;
        TIFFClose(h);
    }
}

/* The file's first bytes, then a hole up to `end` that reads as zeros;
 * writes anywhere are kept and listed. */
struct SparseFile {
    std::vector<uint8_t> prefix;
    uint64_t end = 0;
    uint64_t pos = 0;
    std::map<uint64_t, std::vector<uint8_t>> writes;

    static SparseFile *of(void *cd) { return static_cast<SparseFile *>(cd); }
    static int32_t read(void *cd, void *buf, int32_t size)
    {
        SparseFile *f = of(cd);
        std::memset(buf, 0, size_t(size));
        if (f->pos < f->prefix.size())
            std::memcpy(buf, f->prefix.data() + f->pos,
                        std::min<size_t>(size_t(size), f->prefix.size() - f->pos));
        f->pos += uint64_t(size);
        return size;
    }
    static int32_t write(void *cd, void *buf, int32_t size)
    {
        SparseFile *f = of(cd);
        const uint8_t *bytes = static_cast<const uint8_t *>(buf);
        f->writes[f->pos].assign(bytes, bytes + size);
        f->pos += uint64_t(size);
        f->end = std::max(f->end, f->pos);
        return size;
    }
    static uint32_t seek(void *cd, uint32_t off, int whence)
    {
        SparseFile *f = of(cd);
        f->pos = whence == SEEK_END ? f->end + off : whence == SEEK_CUR ? f->pos + off : off;
        return uint32_t(f->pos);
    }
    static int close(void *) { return 0; }
    static uint32_t size(void *cd) { return uint32_t(std::min<uint64_t>(of(cd)->end, UINT32_MAX)); }
};

TEST(LargeFiles, AnAppendPastFourGiBLeavesTheChainAsItWas)
{
    const Layout &l = kLayouts[0];
    SparseFile f;
    f.prefix = makeFile(l, 1);
    f.end = UINT32_MAX - 600;  // room for the strips (512 bytes), not the directory
    MessageCapture messages;
    TIFFHandle *h =
        TIFFClientOpen("big.tif", "a", &f, SparseFile::read, SparseFile::write, SparseFile::seek,
                       SparseFile::close, SparseFile::size, nullptr, nullptr);
    ASSERT_NE(h, nullptr) << messages.dump();
    ASSERT_TRUE(setFields(h, l));
    ASSERT_TRUE(writeImage(h, l, 1));
    EXPECT_EQ(TIFFWriteDirectory(h), 0);
    EXPECT_TRUE(messages.hasError("big.tif: Writing the directory would exceed the maximum size "
                                  "of a classic TIFF file",
                                  "TIFFWriteDirectory"))
        << messages.dump();
    TIFFCleanup(h);
    for (const auto &w : f.writes)
        EXPECT_GE(w.first, f.prefix.size()) << "a write at " << w.first << " changed the chain";
}

}  // namespace
