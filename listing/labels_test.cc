/*
 * The bank-label decoders.
 */
#include "listing/labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the three decoders against raw numbers and the exact text each must give, with bank edges
// and negative input among them. Each test runs its calls through a LabelMemory of its own. Order
// matters only for unknown banks, which show what the call before left.
TEST(ProgramLabel, Banks)
{
	const struct {
		// Unsigned, because a constant such as 0xF548 would not fit an int16_t in braces; the cast
		// in the loop makes it -2744. Then -2744 / 8 is -343, its remainder by 8 is -7, and '1' -
		// 7 is '*'.
		uint16_t word;
		const char *label;
	} cases[] = {
		{0x0000, "A11"}, {0x003F, "A88"}, {0x0040, "B11"},
		{0x0100, "C11"}, {0x0140, "D11"}, {0x017F, "D88"},
		{0x0152, "D33"}, {0x0200, "Dr1"}, {0x0207, "Dr8"},
		{0x0206, "Dr7"},
		// Negative words: truncating division, remainder signed.
		{0xF57F, "D10"}, {0xFD7F, "D10"}, {0xF540, "D11"},
		{0xF548, "D*1"},
	};
	LabelMemory labels;
	for (const auto &c : cases)
		EXPECT_STREQ(program_label(labels,
		    static_cast<int16_t>(c.word)), c.label) << std::hex << c.word;
}

TEST(ProgramLabel, UnknownBankKeepsTheMiddleByte)
{
	LabelMemory labels;
	EXPECT_STREQ(program_label(labels, 0x0300), "?x1");
	program_label(labels, 0x0152);  // D33
	EXPECT_STREQ(program_label(labels, 0x0245), "?36");
	// The 3 of D33 outlives two unknown words, as neither writes byte 1.
	EXPECT_STREQ(program_label(labels, 0x0300), "?31");
	program_label(labels, 0x0207);  // Dr8
	EXPECT_STREQ(program_label(labels, 0x0340), "?r1");
	// Another memory keeps its own byte.
	LabelMemory other;
	EXPECT_STREQ(program_label(other, 0x0340), "?x1");
}

TEST(TrackProgramLabel, Banks)
{
	const struct {
		// Number 255 with bit 0x80 is 121 past 134: 121 / 8 is 15, whose remainder 7 gives '8',
		// and 121 % 8 gives '2'.
		unsigned number, flags;
		const char *label;
	} cases[] = {
		{0, 0x00, "D11"}, {63, 0x00, "D88"}, {64, 0x00, "Dr7"},
		{65, 0x00, "Dr8"}, {66, 0x00, "D13"}, {255, 0x7F, "D88"},
		{128, 0x80, "Dr1"}, {133, 0x80, "Dr6"}, {0, 0x80, "A11"},
		{63, 0x80, "A88"}, {64, 0x80, "B11"}, {127, 0xFF, "B88"},
		{134, 0x80, "C11"}, {255, 0x80, "C82"},
	};
	LabelMemory labels;
	for (const auto &c : cases)
		EXPECT_STREQ(track_program_label(labels, c.number, c.flags),
		    c.label) << c.number << "," << c.flags;
}

TEST(StyleLabel, Rows)
{
	const struct {
		int16_t number;
		// A string, so that EXPECT_EQ compares contents, not addresses.
		std::string label;
	} cases[] = {
		{0, "P11"}, {47, "P68"}, {48, "U1"}, {51, "U4"}, {52, "C1"},
		{55, "C4"}, {56, "D11"}, {103, "D68"}, {104, "style??"},
		{32767, "style??"},
		// Negative numbers take the "U" row with a raw byte.
		{-1, "U"}, {-2, std::string("U\xFF")}, {-257, "U"},
		{-128, std::string("U\x81")}, {-32768, std::string("U\x01")},
	};
	LabelMemory labels;
	for (const auto &c : cases)
		EXPECT_EQ(style_label(labels, c.number), c.label) << c.number;
}

}  // namespace
