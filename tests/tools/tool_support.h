/*
 * tool_support.h - running the built rastkit tool as a user would, and the
 * small files the tool tests feed it.
 */
#ifndef RASTKIT_TESTS_TOOL_SUPPORT_H
#define RASTKIT_TESTS_TOOL_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rastkit.h"

struct ToolRun {
    int status;
    std::string output;  // stdout and stderr together
};

/* Runs `rastkit ARGS` through the shell; the exit status or -1. */
ToolRun tool(const std::string &args);
/* Runs a shell command line in which $RASTKIT names the tool. */
ToolRun shell(const std::string &line);

bool exists(const std::string &path);
std::vector<uint8_t> fileBytes(const std::string &path);
size_t count(const std::string &text, const std::string &what);

/* A test's own directory, removed afterwards. */
class ToolTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

/* One page to write: uncompressed strips of `rows` rows (0: one strip). */
struct TestPage {
    uint32_t width = 1, height = 1;
    int bits = 8, samples = 1, photometric = PHOTOMETRIC_MIN_IS_BLACK;
    uint32_t rows = 0;
    std::vector<uint16_t> extra;     // ExtraSamples kinds
    std::vector<uint16_t> colormap;  // red, green, blue maps one after the other
    std::vector<uint8_t> data;       // the samples, rows padded to whole bytes
    int orientation = 0;             // 0: no Orientation tag
};

/* Writes the pages into one file (failures are test failures). */
void writeTiff(const std::string &path, const std::vector<TestPage> &pages);

std::vector<uint8_t> rgbPixels(uint32_t w, uint32_t h);
/* Stripes and blocks; the bits past the row's end are 0, as codecs leave them. */
std::vector<uint8_t> bilevelPixels(uint32_t w, uint32_t h);
/* The decoded samples of every strip of page `page`, in order. */
std::vector<uint8_t> samplesOf(const std::string &path, uint16_t page = 0);

/* Runs a program (argv[0] a path) and samples its anonymous memory from
 * /proc; the peak in KiB, and its exit status. */
long peakAnonymousKiB(const std::vector<std::string> &args, int *status);

/* The PNG's pixels as 8-bit RGBA words (red lowest), top row first. */
std::vector<uint32_t> readPng(const std::string &path, uint32_t *w, uint32_t *h);
/* The PNG's colour type and bit depth from its header. */
bool pngHeader(const std::string &path, int *colourType, int *depth);

#endif
