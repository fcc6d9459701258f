#include <cstdio>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/test_helpers.h"

namespace {

using test::FileHandle;

// The tool's own streams keep no buffer, but over one that does, a write can
// fail only when the buffer is flushed, and that failure must be reported
// too.  /dev/full fails every write that reaches it.
TEST(ConversionTest, FlushThatFailsInTheStreamsBufferIsReported)
{
    FileHandle always_full(std::fopen("/dev/full", "wb"));
    ASSERT_TRUE(always_full);
    FileHandle source_file = test::file_holding("H\\K\\V");
    LineSource source(source_file.get());
    TargetWriter target(always_full.get());
    EXPECT_EQ(raw_to_text(source, target), ConversionResult::Finished);
    EXPECT_FALSE(target.flush());
}

}  // namespace
