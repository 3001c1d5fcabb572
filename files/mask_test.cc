/*
 * The file part of a mask: its wildcards, and the files of a place it
 * names.
 */
#include "files/mask.h"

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

}  // namespace
