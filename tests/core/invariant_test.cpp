// RK_ASSERT: checked, with file, line and condition, in the builds that
// check invariants (debug, sanitizers, fuzz targets); not even evaluated in
// release builds, which never abort.
#include <gtest/gtest.h>

#include "core/invariant.h"
#include "io/io_internal.h"
#include "support/blank_handle.h"

TEST(Invariant, EvaluatedOnlyInCheckingBuilds)
{
    int evaluated = 0;
    RK_ASSERT(++evaluated == 1);
    EXPECT_EQ(evaluated, RK_ASSERTIONS ? 1 : 0);
#if RK_ASSERTIONS
    EXPECT_DEATH(RK_ASSERT(evaluated == 2),
                 "invariant_test.cpp:[0-9]+: invariant failed: evaluated == 2");
#endif
}

#if RK_ASSERTIONS
// A loader handed an index its caller did not bound stops at the contract
// instead of reading past the strip arrays.
TEST(Invariant, RawLoaderRefusesAnUnboundedStripIndex)
{
    BlankHandle blank;
    uint8_t byte = 0;
    EXPECT_DEATH(TIFFReadRawStrip1(blank.get(), 0, &byte, 1, "test"),
                 "invariant failed: stripIndexValid");
}
#endif
