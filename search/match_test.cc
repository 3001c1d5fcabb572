/*
 * The matcher against its cases and against a plain transcription of the
 * recursive definition on every short pattern and text, and the table
 * search, which passes over names that cannot fit, against it.
 */
#include "search/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/keyboard_files.h"
#include "search/table_search.h"
#include "tests/match_reference.h"

namespace {

int
reference(const std::string &text, const std::string &pattern)
{
	return reference_name(
	    reinterpret_cast<const unsigned char *>(text.data()),
	    static_cast<long>(text.size()),
	    reinterpret_cast<const unsigned char *>(pattern.data()),
	    static_cast<long>(pattern.size()));
}

int
name(const std::string &text, const std::string &pattern)
{
	return match_name(text.data(), static_cast<long>(text.size()),
	    pattern.data(), static_cast<long>(pattern.size()));
}

int
wild(const std::string &text, const std::string &pattern)
{
	return match_wild(text.data(), static_cast<long>(text.size()),
	    pattern.data(), static_cast<long>(pattern.size()));
}

using namespace std::string_literals;

struct Case {
	std::string pattern, text;
	int expected;
};

TEST(MatchName, Cases)
{
	const Case cases[] = {
		{"A?C", "ABC", 1}, {"A?C", "XABCX", 1}, {"A?C", "abc", 1},
		{"A?C", "AC", 0},
		{"D#", "D1", 1}, {"D#", "XD9Y", 1}, {"D#", "DX", 0},
		{"#", "PIANO", 0}, {"#", "NO#1", 1}, {"#", "A#B", 1},
		{"*", "PIANO", 1}, {"*", "*", 1}, {"*", "", 1},
		{"*", "*BA", 0}, {"**", "*A", 1}, {"**", "**A", 0},
		{"**", "**", 1}, {"**", "PIANO", 1},
		{"A", "*BA", 0}, {"BA", "*BA", 1},
		{"B*C", "AB\0CD"s, 1}, {"B?C", "AB\0CD"s, 0},
		{"B#C", "AB\0CD"s, 0}, {"?", "\0"s, 0}, {"*", "\0"s, 1},
		{"piano", "GrandPiano", 1}, {"PIANO", "grandpiano", 1},
		{"", "PIANO", 0},
		// Folding is ASCII only: 0xE4 is not the upper case of 0xC4.
		{"\xE4", "\xC4", 0}, {"\xE4", "X\xE4", 1},
	};
	for (const Case &c : cases)
		EXPECT_EQ(name(c.text, c.pattern), c.expected)
		    << "pattern '" << c.pattern << "' text '" << c.text << "'";
}

TEST(MatchWild, WholeTextOnly)
{
	EXPECT_EQ(wild("ABC", "ABC"), 1);
	EXPECT_EQ(wild("ABC", "AB"), 0);
	EXPECT_EQ(wild("", ""), 1);
	EXPECT_EQ(wild("A", ""), 0);
	EXPECT_EQ(wild("", "*"), 1);
	EXPECT_EQ(wild("", "?"), 0);
}

// All strings of length 0 to max_length over an alphabet.
std::vector<std::string>
all_strings(const std::string &alphabet, size_t max_length)
{
	std::vector<std::string> result = {""};
	size_t from = 0;
	for (size_t length = 1; length <= max_length; length++) {
		size_t to = result.size();
		for (size_t i = from; i < to; i++)
			for (char c : alphabet)
				result.push_back(result[i] + c);
		from = to;
	}
	return result;
}

TEST(MatchWild, AgreesWithTheRecursion)
{
	auto patterns = all_strings("AaB*?#1\0"s, 4);
	auto texts = all_strings("AaB*1\0 "s, 4);
	long differences = 0;
	for (const auto &p : patterns)
		for (const auto &t : texts) {
			int expected = reference_wild(
			    reinterpret_cast<const unsigned char *>(t.data()),
			    static_cast<long>(t.size()),
			    reinterpret_cast<const unsigned char *>(p.data()),
			    static_cast<long>(p.size()));
			if (wild(t, p) != expected && differences++ < 10)
				ADD_FAILURE() << "pattern '" << p << "' text '"
				    << t << "'";
			if (name(t, p) != reference(t, p) &&
			    differences++ < 10)
				ADD_FAILURE() << "wrapped pattern '" << p
				    << "' text '" << t << "'";
		}
	EXPECT_EQ(differences, 0);
}

// Every short name in a table, every short pattern: the table search
// finds the slots whose names the pattern fits, and no others.
TEST(TableSearch, FindsWhatTheMatcherFits)
{
	auto texts = all_strings("Ab*1#?\0 "s, 3);
	std::string table;
	std::vector<std::string> names;
	for (const std::string &t : texts) {
		std::string slot = t;
		slot.resize(name_width, static_cast<char>(name_pad));
		table += slot;
		// A name is its slot without the padding after it.
		size_t end = slot.find_last_not_of(static_cast<char>(name_pad));
		names.push_back(end == std::string::npos ? "" :
		    slot.substr(0, end + 1));
	}
	long differences = 0;
	for (const std::string &p : all_strings("aB*?#1 "s, 3)) {
		if (p.empty())
			continue;
		const char *patterns[] = {p.c_str()};
		std::vector<NameHit> hits;
		search_name_table(accepted_formats[0], table.data(),
		    static_cast<long>(table.size()), name_width, 1, patterns,
		    hits);
		std::vector<int> found, want;
		for (const NameHit &h : hits)
			found.push_back(h.index);
		for (size_t i = 0; i < names.size(); i++)
			if (!names[i].empty() && reference(names[i], p))
				want.push_back(static_cast<int>(i));
		if (found != want && differences++ < 10)
			ADD_FAILURE() << "pattern '" << p << "': " <<
			    found.size() << " hits, " << want.size() <<
			    " names fit";
	}
	EXPECT_EQ(differences, 0);
}

TEST(MatchName, ManyStarsStayCheap)
{
	// The plain recursion needs about 10^16 calls for this one.
	std::string pattern(200, '*');
	pattern += 'Q';
	for (int i = 0; i < 400; i++)
		EXPECT_EQ(name("GrandPiano", pattern), 0);
	EXPECT_EQ(name("GrandPianQ", pattern), 1);
}

TEST(MatchName, LongPatterns)
{
	std::string text = "StringsAB";
	std::string pattern(100000, '*');
	EXPECT_EQ(name(text, pattern), 1);
	pattern = std::string(300, '?');
	EXPECT_EQ(name(text, pattern), 0);
	EXPECT_EQ(name(text, "*" + std::string(300, '*') + "AB"), 1);
	std::string long_text(1000, 'x');
	long_text += "PIANO";
	EXPECT_EQ(name(long_text, "PIANO"), 1);
}

}  // namespace
