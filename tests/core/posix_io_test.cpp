// The POSIX backend: opening by path and by descriptor, descriptor
// ownership on failure, and the procedures themselves (relative seeks,
// sizes, mapping).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/handle.h"
#include "core/posix_io.h"
#include "support/mem_stream.h"
#include "support/messages.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the openers and the low-level procedures on real files in a temporary directory, which each
// test gets anew. A test writes its input, opens it by path or by descriptor, and then asks the
// system whether the descriptor is still open. That pins down ownership: TIFFOpen closes its own
// descriptor when it fails, TIFFFdOpen leaves the caller's open when it fails, and TIFFClose
// closes the descriptor while TIFFCleanup does not.
class PosixIo : public ::testing::Test {
  protected:
    TempDir temp{"rk_posix"};
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_FALSE(temp.path.empty()); }
    std::string path(const char *name) const { return temp.file(name); }
    // A failed assertion ends only this helper and not the calling test, which goes on and fails
    // at its own checks.
    void writeFile(const char *name, const Bytes &bytes) const
    {
        int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    Bytes readFile(const char *name) const
    {
        Bytes out;
        int fd = open(path(name).c_str(), O_RDONLY);
        // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
        // and nothing else is disturbed.
        if (fd < 0)
            return out;
        uint8_t buf[256];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        close(fd);
        return out;
    }
};

// F_GETFD only queries the descriptor and fails when the number is not in use.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }
// The descriptor number itself is stored in the pointer value; it is not the address of an int.
void *cd(int fd) { return reinterpret_cast<void *>(intptr_t(fd)); }

TEST_F(PosixIo, MissingFileAndBadModeAreReported)
{
    MessageCapture messages;
    const std::string missing = path("missing.tif");
    EXPECT_EQ(TIFFOpen(missing.c_str(), "r"), nullptr);
    EXPECT_TRUE(messages.hasError(missing + ": Cannot open", "TIFFOpen")) << messages.dump();

    messages.clear();
    const std::string q = path("q.tif");
    EXPECT_EQ(TIFFOpen(q.c_str(), "q"), nullptr);
    EXPECT_TRUE(messages.hasError("\"q\": Bad mode", "TIFFOpen")) << messages.dump();
    EXPECT_NE(access(q.c_str(), F_OK), 0) << "a bad mode must not reach open()";
}

TEST_F(PosixIo, WriteModeCreatesTheFileWithALittleEndianHeader)
{
    const std::string p = path("a.tif");
    MessageCapture messages;
    TIFFHandle *h = TIFFOpen(p.c_str(), "w");
    // Read back while the handle is still open, because the header must reach the file during the
    // open.
    EXPECT_EQ(readFile("a.tif"), hexBytes("49 49 2a 00 00 00 00 00"));
    struct stat info;
    ASSERT_EQ(stat(p.c_str(), &info), 0);
    // Waits on the directory defaults for the handle itself.
    ASSERT_NE(h, nullptr) << messages.dump();
    EXPECT_GE(TIFFFileno(h), 0);
    EXPECT_EQ(TIFFClientdata(h), cd(TIFFFileno(h)));
    EXPECT_STREQ(TIFFFileName(h), p.c_str());
    // Copied first, because the handle must not be used after TIFFClose.
    int fd = TIFFFileno(h);
    TIFFClose(h);
    EXPECT_FALSE(isOpen(fd)) << "TIFFClose closes the descriptor";
}

TEST_F(PosixIo, FdOpenFailureLeavesTheDescriptorOpen)
{
    writeFile("a.tif", hexBytes("49 49 2a 00 00 00 00 00"));
    // The header in the file is valid, but a write-only descriptor cannot be read, so the open
    // fails at its very first read.
    int fd = open(path("a.tif").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    MessageCapture messages;
    EXPECT_EQ(TIFFFdOpen(fd, "named.tif", "r"), nullptr);
    EXPECT_TRUE(messages.hasError("Cannot read TIFF header", "named.tif")) << messages.dump();
    EXPECT_TRUE(isOpen(fd));
    close(fd);
}

TEST_F(PosixIo, FdOpenKeepsTheDescriptorAndCleanupDoesNotCloseIt)
{
    writeFile("a.tif", hexBytes("4d 4d 00 2a 00 00 00 08"));
    int fd = open(path("a.tif").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TIFFHandle *h = TIFFFdOpen(fd, "named.tif", "rh");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFFileno(h), fd);
    EXPECT_STREQ(TIFFFileName(h), "named.tif");
    EXPECT_EQ(TIFFIsBigEndian(h), 1);
    TIFFCleanup(h);
    EXPECT_TRUE(isOpen(fd));
    close(fd);
}

// A header that names no directory: the directory read fails silently and
// TIFFOpen closes the descriptor it opened.
TEST_F(PosixIo, FailedReadOpenClosesItsDescriptor)
{
    writeFile("a.tif", hexBytes("49 49 2a 00 00 00 00 00"));
    // The system gives out the lowest free number, so closing the probe makes that number the next
    // one used. Nothing between here and TIFFOpen may open another descriptor, or the check at the
    // end would look at the wrong one.
    int probe = open("/dev/null", O_RDONLY);  // the number the open below will get
    ASSERT_GE(probe, 0);
    close(probe);
    MessageCapture messages;
    EXPECT_EQ(TIFFOpen(path("a.tif").c_str(), "r"), nullptr);
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    EXPECT_FALSE(isOpen(probe));
}

TEST_F(PosixIo, RelativeSeeksWrapModulo32Bits)
{
    writeFile("a.tif", hexBytes("00 01 02 03 04 05 06 07 08 09"));
    int fd = open(path("a.tif").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_tiffSeekProc(cd(fd), 8, SEEK_SET), 8u);
    // The offset is unsigned, but a step back still works: -4 becomes 0xFFFFFFFC, and 8 +
    // 0xFFFFFFFC wraps round to 4.
    EXPECT_EQ(_tiffSeekProc(cd(fd), uint32_t(-4), SEEK_CUR), 4u);  // back 4 bytes
    uint8_t b = 0;
    EXPECT_EQ(_tiffReadProc(cd(fd), &b, 1), 1);
    EXPECT_EQ(b, 4);
    // Counted from the end of 10 bytes: 10 - 2 = 8. The next call gives 12, since a position past
    // the end is allowed.
    EXPECT_EQ(_tiffSeekProc(cd(fd), uint32_t(-2), SEEK_END), 8u);
    EXPECT_EQ(_tiffSeekProc(cd(fd), 2, SEEK_END), 12u);
    // An origin that does not exist makes the seek fail, which is returned as all bits set.
    EXPECT_EQ(_tiffSeekProc(cd(fd), 0, 99), 0xFFFFFFFFu);
    // A negative size must be refused here, since turned into an unsigned length it would be huge.
    EXPECT_EQ(_tiffReadProc(cd(fd), &b, -1), -1);
    EXPECT_EQ(_tiffSizeProc(cd(fd)), 10u);
    close(fd);
    EXPECT_EQ(_tiffSizeProc(cd(fd)), 0u);  // fstat fails on a closed descriptor
    EXPECT_EQ(_tiffSeekProc(cd(fd), 0, SEEK_SET), 0xFFFFFFFFu);
}

TEST_F(PosixIo, MapCoversTheWholeFileAndFailsOnAnEmptyOne)
{
    writeFile("a.tif", hexBytes("49 49 2a 00 10 20 30 40 50"));
    writeFile("b.tif", {});
    int fd = open(path("a.tif").c_str(), O_RDONLY);
    int empty = open(path("b.tif").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(empty, 0);

    void *base = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(_tiffMapProc(cd(fd), &base, &size), 1);
    ASSERT_EQ(size, 9u);
    // The bytes are copied out of the mapping, which must still be in place at this point.
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(base), static_cast<uint8_t *>(base) + size),
              hexBytes("49 49 2a 00 10 20 30 40 50"));
    _tiffUnmapProc(cd(fd), base, size);

    // A marker that shows the size is not written on failure. The system refuses to map a length
    // of 0, so an empty file cannot be mapped.
    size = 1234;
    EXPECT_EQ(_tiffMapProc(cd(empty), &base, &size), 0);
    EXPECT_EQ(size, 1234u);
    close(fd);
    close(empty);
}

}  // namespace
