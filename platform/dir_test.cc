/*
 * File-mask wildcards and the directory prefix.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskFits, Wildcards)
{
	const struct {
		const char *name, *mask;
		bool fits;
	} cases[] = {
		{"MINE.STY", "*.*", true}, {"KORG", "*.*", true},
		{"MINE.STY", "*.STY", true}, {"mine.sty", "*.STY", true},
		{"MINE.STY", "*.sty", true}, {"MINE.ARR", "*.STY", false},
		{"ABC", "A*.*", true}, {"ABC", "B*.*", false},
		{"A.B.STY", "*.STY", true}, {"X.STY", "?.STY", true},
		{"XY.STY", "?.STY", false}, {"MINE.STY", "mine.sty", true},
		{"MINE.STY", "MINE.ST", false}, {"MINE.STY", "", true},
		{"MINE.STY", "M*E*.S?Y", true}, {"MINE", "MINE.*", true},
		{"MINE.X", "MINE.*", true}, {"MINEX", "MINE.*", false},
		{"A.B", "A.", false}, {"\xE4.STY", "\xC4.STY", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mask_fits(c.name, c.mask), c.fits)
		    << c.name << " " << c.mask;
}

TEST(MaskFits, LongMaskStaysCheap)
{
	std::string mask(5000, '*');
	mask += "Q";
	EXPECT_FALSE(mask_fits("ABCDEFGHIJKLMNOPQRSTUVWXYZ.STY", mask.c_str()));
}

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
