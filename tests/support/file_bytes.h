/*
 * file_bytes.h - the whole contents of a file on disk, for tests that read
 * kept inputs or what another program wrote.  A missing file reads as no
 * bytes.
 */
#ifndef RK_TEST_FILE_BYTES_H
#define RK_TEST_FILE_BYTES_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#endif
