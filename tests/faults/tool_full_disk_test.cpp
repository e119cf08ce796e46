// The rastkit tool on a disk that fills up: exit status 1 and no output
// file, wherever the writes start to fail.
#include <gtest/gtest.h>

#ifdef RK_FULL_DISK_SHIM
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "faults/fixtures.h"
#include "support/temp_dir.h"

namespace {

/* Runs the tool with writes failing after `bytes` bytes; the exit status. */
int toolOnFullDisk(const std::string &args, long bytes)
{
    // The shim is not instrumented; the sanitizer runtime need not be first.
    const std::string cmd = "ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD=" +
        std::string(RK_FULL_DISK_SHIM) + " RK_DISK_BYTES=" + std::to_string(bytes) + " " +
        RASTKIT_TOOL + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolOnAFullDisk, ExitsOneAndLeavesNoOutput)
{
    TempDir dir("rk-full");
    ASSERT_FALSE(dir.path.empty());
    const std::string in = dir.file("in.tif"), out = dir.file("out.tif");
    const std::vector<uint8_t> file = makeFile(kLayouts[4], kPages);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    ASSERT_EQ(toolOnFullDisk("copy " + in + " " + out, 1 << 30), 0);
    struct stat written;
    ASSERT_EQ(stat(out.c_str(), &written), 0);
    unlink(out.c_str());
    const long size = long(written.st_size);
    for (long bytes : {0L, 8L, size / 4, size / 2, size - 4, size - 1}) {
        EXPECT_EQ(toolOnFullDisk("copy " + in + " " + out, bytes), 1) << bytes << " bytes";
        struct stat st;
        EXPECT_NE(stat(out.c_str(), &st), 0) << "output left after " << bytes << " bytes";
        unlink(out.c_str());
    }
}

}  // namespace
#endif
