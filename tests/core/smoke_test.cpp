// Temporary smoke test: the tree builds and links.
#include <gtest/gtest.h>
#include "core/handle.h"
TEST(Smoke, HeaderCompiles) { TIFFHandle h{}; EXPECT_FALSE(fieldIsSet(&h, 1)); }
