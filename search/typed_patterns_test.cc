/*
 * Typed patterns: UTF-8 within Latin-1 becomes the names' bytes, and
 * anything else is kept as typed.
 */
#include "search/typed_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BytesCase {
	std::string typed, bytes;
};

TEST(TypedPatterns, BytesOfEachPattern)
{
	const BytesCase cases[] = {
		// Pure ASCII, wildcards and all, is unchanged.
		{"", ""},
		{"piano*", "piano*"},
		{"?a#*\x01\x7F", "?a#*\x01\x7F"},
		// Valid UTF-8 with characters U+0080-U+00FF: their bytes.
		{"caf\xC3\xA9", "caf\xE9"},
		{"STR\xC3\x86KE", "STR\xC6KE"},
		{"CAF\xC3\x89", "CAF\xC9"},  // no case folding here
		{"?\xC3\xA9*#", "?\xE9*#"},
		{"\xC2\x80\xC2\x9F\xC2\xA0\xC3\xBF", "\x80\x9F\xA0\xFF"},
		// A character above U+00FF: the whole pattern as typed.
		{"\xC4\x80", "\xC4\x80"},
		{"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
		{"\xF0\x9F\x8E\xB9 pno", "\xF0\x9F\x8E\xB9 pno"},
		// Overlong forms are not UTF-8: kept as bytes.
		{"\xC0\x80", "\xC0\x80"},
		{"\xC1\xBF", "\xC1\xBF"},
		{"caf\xE0\x83\xA9", "caf\xE0\x83\xA9"},
		{"\xF0\x80\x83\xA9", "\xF0\x80\x83\xA9"},
		// Broken sequences: kept as bytes, the valid parts too.
		{"caf\xE9", "caf\xE9"},
		{"caf\xC3", "caf\xC3"},
		{"\xC3(\xC3\xA9", "\xC3(\xC3\xA9"},
		{"\xA9\xC3\xA9", "\xA9\xC3\xA9"},
		{"\xC3\xA9\xA9", "\xC3\xA9\xA9"},
		{"\xE2\x82", "\xE2\x82"},
		// Surrogates and values past U+10FFFF are not UTF-8 either.
		{"\xED\xA0\x80", "\xED\xA0\x80"},
		{"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
		{"\xF5\x80\x80\x80", "\xF5\x80\x80\x80"},
		{"\xFF\xFE", "\xFF\xFE"},
	};
	for (const BytesCase &c : cases)
		EXPECT_EQ(pattern_bytes(c.typed), c.bytes) << c.typed;
}

TEST(TypedPatterns, ListPointsAtEachPatternsBytes)
{
	const char *const typed[] = {"caf\xC3\xA9", "", "caf\xE9",
	    "a long pattern that no short string holds \xC3\x86"};
	PatternBytes kept;
	PatternList list = typed_patterns(4, typed, kept);
	ASSERT_EQ(list.count, 4);
	EXPECT_STREQ(list.patterns[0], "caf\xE9");
	EXPECT_STREQ(list.patterns[1], "");
	EXPECT_STREQ(list.patterns[2], "caf\xE9");
	EXPECT_STREQ(list.patterns[3],
	    "a long pattern that no short string holds \xC6");
	EXPECT_EQ(typed_patterns(0, typed, kept).count, 0);
}

}  // namespace
