/*
 * Text as a terminal shows it: the rows lines take, and control
 * characters shown as '?'.
 */
#include "common/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScreenRows, LinesAtAWidth)
{
	const std::string wide(150, 'x');
	const struct {
		std::string text;
		int columns, rows;
	} cases[] = {
		{"", 80, 0},
		{"\n", 80, 1},  // an empty line still takes its row
		{"\n\n\n", 80, 3},
		{std::string(80, 'x') + "\n", 80, 1},  // fills the row exactly
		{std::string(81, 'x') + "\n", 80, 2},
		{wide + "\n", 80, 2},
		{wide + "\n" + wide + "\n", 80, 4},
		{wide + "\n", 40, 4},
		{wide + "\n", 150, 1},
		{wide + "\n", 1, 150},
		{wide, 80, 2},  // a last line without its end
		{"abc\r\n", 4, 1},  // the CR is a byte like another
		{"abcd\r\n", 4, 2},
		// Tabs: to the next multiple of 8 columns.
		{"\t\n", 8, 1},
		{"\t\t\n", 8, 2},
		{"a\tb\n", 8, 2},
		{std::string(9, '\t') + "\n", 80, 1},  // 72 columns
		{std::string(10, '\t') + "\n", 80, 1},  // 80
		{std::string(10, '\t') + "x\n", 80, 2},
		{"1234567\tx\n", 9, 1},
		{"12345678\tx\n", 16, 2},  // 8, then 16, then 17
		// Every byte a column, those of UTF-8 characters too.
		{"\xc3\xa9\xc3\xa9\n", 3, 2},
		// Widths that are not: taken as 1.
		{"ab\n", 0, 2},
		{"ab\n", -5, 2},
	};
	for (const auto &c : cases)
		EXPECT_EQ(screen_rows(c.text, c.columns, 10000), c.rows)
		    << c.text.size() << " bytes at " << c.columns;
}

TEST(ScreenRows, CharactersOfAUtf8Terminal)
{
	const std::string e = "\xc3\xa9";  // U+00E9
	const struct {
		std::string text;
		int columns, rows;
	} cases[] = {
		{e + e + e + "\n", 3, 1},
		{e + e + e + e + "\n", 3, 2},
		{std::string(80, 'x') + e + "\n", 80, 2},
		{"\t" + e + "\t\n", 16, 1},
		// Three and four bytes: perhaps wide, two columns.
		{"\xe2\x82\xac\xe2\x82\xac\n", 4, 1},
		{"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\n", 4, 2},
		{"\xf0\x9f\x8e\xb9\xf0\x9f\x8e\xb9\n", 3, 2},
		// Bytes of no character take a column each.
		{"\xe9\xe9\xe9\n", 3, 1},
		{"\xe9\xe9\xe9\xe9\n", 3, 2},
		{"\xc3\n", 1, 1},  // cut short: the line end is still one
		{"\xc3\xc3\xa9\n", 2, 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(screen_rows(c.text, c.columns, 10000, true), c.rows)
		    << c.text.size() << " bytes at " << c.columns;
}

TEST(ScreenRows, CountsNoFurtherThanMost)
{
	EXPECT_EQ(screen_rows(std::string(100000, '\n'), 80, 500), 500);
	EXPECT_EQ(screen_rows(std::string(100000, 'x'), 1, 500), 500);
	EXPECT_EQ(screen_rows(std::string(100000, '\t'), 1, 10000), 10000);
	EXPECT_EQ(screen_rows("a\nb\n", 80, 2), 2);
	EXPECT_EQ(screen_rows("a\nb\n", 80, 1), 1);
}

TEST(ShownText, ControlCharactersAsQuestionMarks)
{
	const struct {
		std::string text;
		bool utf8;
		std::string shown;
	} cases[] = {
		{"plain/PIANO.PCG", true, "plain/PIANO.PCG"},
		{"", true, ""},
		{"\x1b[2J", true, "?[2J"},
		{"a\nb\rc\td", true, "a?b?c?d"},
		{std::string("\0\x01\x1f\x20\x7e\x7f", 6), true, "???\x20~?"},
		// C1 controls in UTF-8: one '?' for the character.
		{"\xc2\x80" "a\xc2\x9b[2J\xc2\x9f", true, "?a?[2J?"},
		// Their neighbours are text: U+00A0, U+00E9, U+0100.
		{"\xc2\xa0\xc3\xa9\xc4\x80", true, "\xc2\xa0\xc3\xa9\xc4\x80"},
		{"\xc3\x85", true, "\xc3\x85"},  // U+00C5, a C1 byte second
		{"x\xc2", true, "x\xc2"},  // cut short at the end
		{"\xc2\xc2\x85", true, "\xc2?"},
		{"\x9b\x85", true, "\x9b\x85"},  // not UTF-8: bytes as they are
		// Not UTF-8: only the bytes below 0x20 and 0x7F.
		{"\xc2\x85\x1b", false, "\xc2\x85?"},
	};
	for (const auto &c : cases) {
		std::string into = ">";
		append_shown(into, c.text, c.utf8);
		EXPECT_EQ(into, ">" + c.shown) << c.text;
	}
}

TEST(ShownText, NothingThatActsReachesATerminal)
{
	const struct {
		std::string text;
		std::string shown;         // with layout kept
		std::string shown_in_line; // without
	} cases[] = {
		{"plain\tPIANO\r\n", "plain\tPIANO\r\n", "plain?PIANO??"},
		{"\x1b[2J\x7f\x01", "?[2J??", "?[2J??"},
		// C1 controls in UTF-8, one '?' a character, and as bytes of
		// no character.
		{"a\xc2\x9b[2Jb\xc2\x85", "a?[2Jb?", "a?[2Jb?"},
		{"\x9b[2J\x80\x9f", "?[2J??", "?[2J??"},
		{"\xc2\xc2\x85", "\xc2?", "\xc2?"},
		// Text: characters whose bytes hold 0x80-0x9F, and bytes of
		// no character above 0x9F.
		{"\xc3\x85\xd0\x9b\xe2\x82\xac\xf0\x9f\x8e\xb9",
		    "\xc3\x85\xd0\x9b\xe2\x82\xac\xf0\x9f\x8e\xb9",
		    "\xc3\x85\xd0\x9b\xe2\x82\xac\xf0\x9f\x8e\xb9"},
		{"\xe9t\xe9\xa0\xff", "\xe9t\xe9\xa0\xff", "\xe9t\xe9\xa0\xff"},
		// A cut character's bytes: the C1 one shows.
		{"\xe2\x82", "\xe2?", "\xe2?"},
	};
	for (const auto &c : cases) {
		std::string into = ">";
		append_for_terminal(into, c.text, true);
		EXPECT_EQ(into, ">" + c.shown) << c.text;
		into = ">";
		append_for_terminal(into, c.text, false);
		EXPECT_EQ(into, ">" + c.shown_in_line) << c.text;
	}
}

TEST(ShownText, NamesAsTheScreenShowsThem)
{
	const std::string name("Caf\xe9\t\x1b\x7f\x85\x9b\x9f\xa0\xc6\xff", 13);
	const struct {
		Screen screen;
		std::string shown;
	} cases[] = {
		{Screen::None, name},
		{Screen::Bytes, "Caf\xe9??????\xa0\xc6\xff"},
		{Screen::Utf8, "Caf\xc3\xa9??????\xc2\xa0\xc3\x86\xc3\xbf"},
	};
	for (const auto &c : cases) {
		std::string into = ">";
		append_name_shown(into, name, c.screen);
		EXPECT_EQ(into, ">" + c.shown) << static_cast<int>(c.screen);
	}
	std::string into;
	append_name_shown(into, std::string("a\0b", 3), Screen::Utf8);
	EXPECT_EQ(into, "a?b");
}

}  // namespace
