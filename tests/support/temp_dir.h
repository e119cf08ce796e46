/*
 * temp_dir.h - a fresh directory under $TMPDIR (or /tmp) for tests and
 * benchmarks that need real files; it goes, with everything in it, when
 * the object does.  `path` is empty when the directory could not be made.
 */
#ifndef RK_TEST_TEMP_DIR_H
#define RK_TEST_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

struct TempDir {
    std::string path;

    explicit TempDir(const std::string &prefix = "rastkit")
    {
        const char *base = getenv("TMPDIR");
        std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
};

#endif
