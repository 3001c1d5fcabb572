/*
 * The directory prefix of a mask.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>

namespace {

TEST(DirPrefix, EndsAtTheLastSlash)
{
	EXPECT_EQ(dir_prefix_length("*.*"), 0u);
	EXPECT_EQ(dir_prefix_length("sub/*.STY"), 4u);
	EXPECT_EQ(dir_prefix_length("/a/b/*.STY"), 5u);
#ifdef _WIN32
	EXPECT_EQ(dir_prefix_length("C:\\KBD\\*.STY"), 7u);
	EXPECT_EQ(dir_prefix_length("A:*.*"), 2u);
	EXPECT_EQ(dir_prefix_length("C:\\KBD/sub\\x/*.*"), 13u);
	EXPECT_EQ(dir_prefix_length("C:KBD\\*.*"), 6u);
#else
	// Backslashes and colons are ordinary characters in POSIX names.
	EXPECT_EQ(dir_prefix_length("C:\\KBD\\*.STY"), 0u);
	EXPECT_EQ(dir_prefix_length("A:*.*"), 0u);
#endif
}

}  // namespace
