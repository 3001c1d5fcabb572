/*
 * The calls of entries, read from files of the fixture writer, and the
 * --uses patterns.
 */
#include "listing/calls.h"
#include "listing/labels.h"

#include <gtest/gtest.h>

#include <string>

#include "files/keyboard_files.h"
#include "listing/records.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/temp_dir.h"

namespace {

// "style|arrangement|program program ..." of entry index of the file.
std::string
calls_of(FileKind kind, const std::string &path, int index)
{
	EntryRecord record;
	// Nothing here looks at whether the read succeeded. A file or record that can't be read shows
	// up only as empty calls, "||", so cases for missing records can use this helper too.
	read_entry_record(kind, path.c_str(), index, record);
	EntryCalls calls;
	LabelMemory labels;
	// entry_calls sets known, both labels and the program count before it looks at the kind, so
	// calls needs no initial values, and a kind without calls, such as a program set, still gives
	// "||".
	entry_calls(record, calls, labels);
	std::string text = std::string(calls.style) + "|" + calls.arrangement +
	    "|";
	for (int i = 0; i < calls.program_count; i++)
		text += (i == 0 ? "" : " ") + std::string(calls.programs[i]);
	// The text leaves out calls.known, so a cut record and a whole one with the same calls read
	// alike here; cut_calls tells them apart.
	return text;
}

// Each call overwrites the same file "F" in dir and reads it straight back, so a table of cases
// needs just one folder. The result is a string of its own and stays valid after the next write.
std::string
calls_in(const TempDir &dir, FileKind kind, const Bytes &file, int index = 0)
{
	dir.write("F", file);
	return calls_of(kind, dir.at("F"), index);
}

// The call word for a program of bank D, with both digits counted from 1 as in the label: d(1, 1)
// is the word of D11 and d(8, 8) that of D88.
uint16_t
d(int first, int second)
{
	return program_word('D', first, second);
}

// Every entry of the example files, worked out from their bytes: program
// words 0x0140 D11, 0x014A D23, 0x015C D45, 0x0144 D15, 0x017F D88, 0x0141
// D12, 0x0206 Dr7, 0x0207 Dr8, 0x000A A23, 0x0040 B11, 0x0041 B12 and
// 0x0000 A11 in the unused slots; style numbers 49 U2, 2 P13, 60 D15,
// 52 C1, 0 P11, 48 U1, 56 D11, 1 P12; arrangement numbers 0 A11, 9 A22,
// 64 none (the detail's A91), 3 A14; song tracks (program, flags) 0,0x00
// D11, 9,0x00 D22, 64,0x00 Dr7, 3,0x80 A14, and 0,0x80 A11 in the rest.
TEST(EntryCalls, OfEveryExampleEntry)
{
	TempDir dir;
	write_examples(dir.path);
	const struct {
		FileKind kind;
		const char *file;
		int index;
		const char *calls;
	} cases[] = {
		{FileKind::BackingSequence, "GIG.BSQ", 0, "P11|A11|"},   // Intro
		{FileKind::BackingSequence, "GIG.BSQ", 1, "U1|A22|"},    // Verse
		{FileKind::BackingSequence, "GIG.BSQ", 2, "D11||"},      // Chorus
		{FileKind::BackingSequence, "GIG.BSQ", 3, "P12|A14|"},   // Ending, empty
		{FileKind::BackingSequence, "GIG.BSQ", 9, "P11|A11|"},   // blank, empty
		{FileKind::Arrangement, "LIVE.ARR", 0, "U2||D11 D23 A11"},  // Piano Bal
		{FileKind::Arrangement, "LIVE.ARR", 1, "P13||D45 B11 A11"}, // Ballad
		{FileKind::Arrangement, "LIVE.ARR", 2,
		    "D15||D15 D88 Dr7 A11"},                             // Pop Rock
		{FileKind::Arrangement, "LIVE.ARR", 3, "C1||A11"},       // Jazz Trio
		{FileKind::Style, "MINE.STY", 0, "||D11 D23 Dr7 A11"},   // 8BEAT
		{FileKind::Style, "MINE.STY", 1, "||D11 A23 A11"},       // PIANO BAL
		{FileKind::Style, "MINE.STY", 2, "||D45 Dr8 A11"},       // 16BEAT
		{FileKind::Style, "MINE.STY", 3, "||D12 A11"},           // ROCK, empty
		{FileKind::Style, "MINE.STY", 4, "||B12 A11"},           // SWING
		{FileKind::Song, "SONGS.SNG", 0, "||D11 D22 Dr7 A14 A11"}, // Blues Jam
		{FileKind::Song, "SONGS.SNG", 1, "||D11 A11"},           // Piano Solo, empty
		{FileKind::Song, "SONGS.SNG", 2, "||A11"},               // Demo, empty
		{FileKind::ProgramSet, "PIANOS.PCG", 0, "||"},           // GrandPiano
	};
	// EXPECT_EQ rather than ASSERT_EQ, so one wrong entry doesn't hide the rest; the file and
	// index name the one that failed. The expected text depends on order, since programs are
	// listed as their words stand in the record.
	for (const auto &c : cases)
		EXPECT_EQ(calls_of(c.kind, dir.at(c.file), c.index), c.calls)
		    << c.file << " " << c.index;
}

TEST(EntryCalls, OnlyLabelsOfSlots)
{
	TempDir dir;
	const struct {
		ArrangementEntry entry;
		const char *calls;
	} arrangements[] = {
		// Style D11 and program D11 are two calls; the detail shows one.
		{{"A", 56, {d(1, 1), d(1, 1)}}, "D11||D11 A11"},
		{{"A", 103, {drum_kit_word(1), drum_kit_word(8)}},
		    "D68||Dr1 Dr8 A11"},
		{{"A", 104, {d(4, 5)}}, "||D45 A11"},           // style??
		{{"A", -1, {d(8, 8)}}, "||D88 A11"},            // "U"
		{{"A", -2, {0xF57F, 0x0245, 0x8147}}, "||A11"},  // D10, ?, D*0
		// A negative word may still read as a slot, as in the detail.
		{{"A", 0, {0x8140}}, "P11||D11 A11"},
		{{"A", 51, {program_word('C', 8, 8)}}, "U4||C88 A11"},
		{{"A", 55, {0x017F, 0x013F}}, "C4||D88 C88 A11"},
	};
	// The entries name fewer than six programs, and the unused words are zero, which reads as A11.
	// Four such words after D11 D11 give a single A11, because add_program drops a label it
	// already has. That is why nearly every expected text ends in A11.
	for (const auto &c : arrangements)
		EXPECT_EQ(calls_in(dir, FileKind::Arrangement,
		    arrangement_file({c.entry})), c.calls) << c.calls;

	const struct {
		BackingSequenceEntry entry;
		const char *calls;
	} sequences[] = {
		{{"B", 63, 47}, "P68|A88|"},
		{{"B", 64, 103}, "D68||"},    // the detail's A91
		{{"B", 65535, 104}, "||"},    // A8192, style??
		{{"B", 7, 50, true}, "U3|A18|"},  // empty: still calls
	};
	// The arrangement label is built from the number's bits: 63 gives 63 >> 3 = 7 and 63 & 7 = 7,
	// hence A88, and 7 gives 0 and 7, hence A18. From 64 on no label is set, but the style is
	// still read, so B 64 keeps its D68.
	for (const auto &c : sequences)
		EXPECT_EQ(calls_in(dir, FileKind::BackingSequence,
		    backing_sequence_file({c.entry})), c.calls) << c.calls;

	// Tracks: 66 without the flag wraps to D13, as the detail has it;
	// 128-133 with the flag are Dr1-Dr6, 134 on bank C; 255 is C82, as
	// 121 wraps.
	EXPECT_EQ(calls_in(dir, FileKind::Song, song_file({{"S", {{66, 0},
	    {65, 0}, {128, 0x80}, {133, 0x80}, {134, 0x80}, {255, 0x80},
	    {70, 0x80}, {63, 0}}}})),
	    "||D13 Dr8 Dr1 Dr6 C11 C82 B17 D88 A11");
}

TEST(EntryCalls, EachLabelOnceInRecordOrder)
{
	TempDir dir;
	// The order is that of first appearance, not of slot numbers: D22 comes before D11 because its
	// word stands first, and the four repeats add nothing.
	EXPECT_EQ(calls_in(dir, FileKind::Style, style_file({{"S", {d(2, 2),
	    d(1, 1), d(2, 2), d(1, 1), d(2, 2), d(1, 1)}}})), "||D22 D11");
	std::vector<SongTrack> tracks;
	// Sixteen different programs fill EntryCalls.programs exactly, up to most_program_calls. With
	// flags 0 the numbers count through bank D by eights: 0 is D11, 7 is D18, 8 is D21 and 15 is
	// D28.
	for (int t = 0; t < 16; t++)
		tracks.push_back({static_cast<uint8_t>(t), 0});
	EXPECT_EQ(calls_in(dir, FileKind::Song, song_file({{"S", tracks}})),
	    "||D11 D12 D13 D14 D15 D16 D17 D18 D21 D22 D23 D24 D25 D26 D27 D28");
}

// "style|arrangement|programs", then "?" when calls are not known.
std::string
cut_calls(const TempDir &dir, FileKind kind, const Bytes &file, int index)
{
	dir.write("F", file);
	EntryRecord record;
	// The record is read here for calls.known alone; calls_of then reads the same file again for
	// the text. The file must therefore stay in place until the return.
	read_entry_record(kind, dir.at("F").c_str(), index, record);
	EntryCalls calls;
	LabelMemory labels;
	entry_calls(record, calls, labels);
	return calls_of(kind, dir.at("F"), index) + (calls.known ? "" : "?");
}

// The file is taken by value, so cutting it leaves the caller's bytes whole and one fixture can
// serve several cuts.
Bytes
cut_at(Bytes file, size_t length)
{
	file.resize(length);
	return file;
}

TEST(EntryCalls, EachCallWordTheFileHoldsCounts)
{
	TempDir dir;
	// All six programs differ, so the expected text shows exactly which words survived a cut;
	// equal ones would merge into one label and hide a loss. Style 49 is U2, as the U styles start
	// at 48.
	Bytes arrangement = arrangement_file({{"A", 49, {d(1, 1), d(2, 3),
	    d(1, 2), d(1, 3), d(1, 4), d(1, 5)}}});
	size_t a = arrangement_records_at(1);
	// A copy with a records offset that is negative when read as a signed 32-bit number, so the
	// record would start before the file. The whole arrangement file is still needed for the other
	// cases.
	Bytes negative = arrangement;
	put_long(negative, arrangement_records_field, 0xFFFFFF00);
	std::vector<StyleEntry> styles = {{"S", {d(1, 1), d(2, 2), d(3, 3),
	    d(4, 4), d(5, 5), d(6, 6)}}};
	Bytes style = style_file(styles);
	size_t s = style_block_at(styles, 0);
	// Two styles, with the directory offset pointing far past the end of the file: the style asked
	// for can't be found, although its block is there.
	Bytes bad_directory = style_file({{"S", {d(1, 1)}}, {"T", {d(2, 2)}}});
	put_long(bad_directory, style_directory_field, 0x7FFFFFF0);
	// Arrangement 9 is A22 (9 >> 3 = 1, 9 & 7 = 1, each counted from 1) and style 48 is U1. The
	// arrangement word comes first, so a cut one byte into the style word leaves A22 alone.
	Bytes sequence = backing_sequence_file({{"B", 9, 48}});
	std::vector<SongTrack> tracks;
	for (int t = 0; t < 16; t++)
		tracks.push_back({static_cast<uint8_t>(t), 0});
	// A song's track counts only when its flags byte is held as well, since the label needs both
	// program and flags. The cut at 284 bytes just includes the last track's flags; at 283 that
	// track, D28, is lost.
	Bytes song = song_file({{"S", tracks}});
	size_t q = song_records_offset;
	const char *all_songs = "||D11 D12 D13 D14 D15 D16 D17 D18 D21 D22 "
	    "D23 D24 D25 D26 D27 D28";
	const struct {
		FileKind kind;
		Bytes file;
		int index;
		const char *calls;
	} cases[] = {
		// Cut after the call words: every call, known.
		{FileKind::Arrangement, cut_at(arrangement, a + 76), 0,
		    "U2||D11 D23 D12 D13 D14 D15"},
		{FileKind::Style, cut_at(style, s + 60), 0,
		    "||D11 D22 D33 D44 D55 D66"},
		{FileKind::Style, cut_at(style, s + style_block_length - 1), 0,
		    "||D11 D22 D33 D44 D55 D66"},
		{FileKind::BackingSequence, cut_at(sequence, 16 + 14), 0,
		    "U1|A22|"},
		{FileKind::Song, cut_at(song, q + 284), 0, all_songs},
		// Cut inside them: the words before the cut, not known.
		{FileKind::Arrangement, cut_at(arrangement, a + 75), 0,
		    "U2||D11 D23 D12 D13 D14?"},
		{FileKind::Arrangement, cut_at(arrangement, a + 35), 0, "U2||?"},
		{FileKind::Arrangement, cut_at(arrangement, a + 11), 0, "||?"},
		{FileKind::Style, cut_at(style, s + 59), 0,
		    "||D11 D22 D33 D44 D55?"},
		{FileKind::Style, cut_at(style, s + 42), 0, "||D11?"},
		{FileKind::Style, cut_at(style, s), 0, "||?"},
		{FileKind::BackingSequence, cut_at(sequence, 16 + 13), 0,
		    "|A22|?"},
		{FileKind::Song, cut_at(song, q + 283), 0,
		    "||D11 D12 D13 D14 D15 D16 D17 D18 D21 D22 D23 D24 D25 D26 "
		    "D27?"},
		{FileKind::Song, cut_at(song, q + 100), 0, "||?"},
		// No record where it should be.
		{FileKind::Arrangement, negative, 0, "||?"},
		{FileKind::Arrangement, arrangement, 400, "||?"},
		{FileKind::Arrangement, arrangement, -1, "||?"},
		{FileKind::Style, bad_directory, 1, "||?"},
		{FileKind::BackingSequence, cut_at(sequence, 16 + 194), 10,
		    "||?"},
		{FileKind::Song, song, -1, "||?"},
		{FileKind::Style, Bytes(), 0, "||?"},
	};
	// The cuts come in pairs one byte apart around calls_end: 76 and 75 bytes for an arrangement,
	// 60 and 59 for a style, 14 and 13 for a backing sequence, 284 and 283 for a song. Moving a
	// call field changes these numbers. The file size in the message tells which cut failed.
	for (const auto &c : cases)
		EXPECT_EQ(cut_calls(dir, c.kind, c.file, c.index), c.calls)
		    << static_cast<int>(c.kind) << " " << c.index << " "
		    << c.file.size();
	// A file that isn't there gives no calls and doesn't stop the caller.
	EXPECT_EQ(calls_of(FileKind::Song, dir.at("nosuch"), 0), "||");
}

TEST(Slots, NumbersAndBanks)
{
	const struct {
		CallKind kind;
		const char *label;
		int slot;
		bool held_by_files;
	} cases[] = {
		{CallKind::Program, "A11", 0, false},
		{CallKind::Program, "C88", 191, false},
		{CallKind::Program, "D11", 192, true},
		{CallKind::Program, "D88", 255, true},
		{CallKind::Program, "Dr1", 256, false},
		{CallKind::Program, "Dr6", 261, false},
		{CallKind::Program, "Dr7", 262, true},
		{CallKind::Program, "Dr8", 263, true},
		{CallKind::Style, "P11", 0, false},
		{CallKind::Style, "P68", 47, false},
		{CallKind::Style, "U1", 48, true},
		{CallKind::Style, "U4", 51, true},
		{CallKind::Style, "C1", 52, false},
		{CallKind::Style, "C4", 55, false},
		{CallKind::Style, "D11", 56, false},
		{CallKind::Style, "D68", 103, false},
		{CallKind::Arrangement, "A11", 0, true},
		{CallKind::Arrangement, "A88", 63, true},
	};
	for (const auto &c : cases) {
		// Slots count through the banks in order: program D88 is 3 * 64 + 7 * 8 + 7 = 255, and the
		// kits follow from 256. Style D68 is 56 + 5 * 8 + 7 = 103, the last style.
		EXPECT_EQ(slot_number(c.kind, c.label), c.slot) << c.label;
		// This takes the slot from the table, not from slot_number, so a wrong number above
		// doesn't cause a second, misleading failure here.
		EXPECT_EQ(slot_held_by_files(c.kind, c.slot), c.held_by_files)
		    << c.label;
	}
	const struct {
		CallKind kind;
		const char *label;
	} none[] = {
		{CallKind::Program, ""}, {CallKind::Program, "E11"},
		{CallKind::Program, "A19"}, {CallKind::Program, "A91"},
		{CallKind::Program, "D10"}, {CallKind::Program, "Dr9"},
		{CallKind::Program, "Dr0"}, {CallKind::Program, "Dr"},
		{CallKind::Program, "?11"}, {CallKind::Program, "D111"},
		{CallKind::Program, "d11"}, {CallKind::Style, "P71"},
		{CallKind::Style, "U5"}, {CallKind::Style, "U"},
		{CallKind::Style, "C5"}, {CallKind::Style, "D71"},
		{CallKind::Style, "style??"}, {CallKind::Style, "A11"},
		{CallKind::Arrangement, "A91"}, {CallKind::Arrangement, "A1"},
		{CallKind::Arrangement, "D11"},
	};
	// These are near misses: digits outside a bank's range, one digit too few or too many, and
	// another kind's letter. The empty label needs its own check in program_slot, because strchr
	// finds the ending null of "ABCD" too. Labels must match in case, so "d11" is no slot, though
	// as a pattern it fits D11.
	for (const auto &c : none)
		EXPECT_EQ(slot_number(c.kind, c.label), -1) << c.label;
}

TEST(CallPatterns, Parsing)
{
	const struct {
		const char *text;
		bool ok, any_kind;
		CallKind kind;
		const char *label;
	} cases[] = {
		{"D11", true, true, CallKind::Program, "D11"},
		{"program:Dr*", true, false, CallKind::Program, "Dr*"},
		{"p:D1#", true, false, CallKind::Program, "D1#"},
		{"P:d11", true, false, CallKind::Program, "d11"},
		{"style:U?", true, false, CallKind::Style, "U?"},
		{"s:*", true, false, CallKind::Style, "*"},
		{"Arrangement:A11", true, false, CallKind::Arrangement, "A11"},
		{"a:x:y", true, false, CallKind::Arrangement, "x:y"},
		{"", false, true, CallKind::Program, ""},
		{"p:", false, false, CallKind::Program, ""},
		{"x:D11", false, false, CallKind::Program, ""},
		{":D11", false, false, CallKind::Program, ""},
		{"programs:D11", false, false, CallKind::Program, ""},
		{"pro:D11", false, false, CallKind::Program, ""},
	};
	for (const auto &c : cases) {
		CallPattern pattern;
		std::string error;
		// ASSERT_EQ ends the test here, since the fields checked below mean something only if the
		// parse went as expected.
		ASSERT_EQ(parse_call_pattern(c.text, pattern, error), c.ok)
		    << c.text;
		EXPECT_EQ(error.empty(), c.ok) << c.text;
		// After a failure only the error text matters; the kind and label in those rows are
		// fillers that nothing compares.
		if (!c.ok)
			continue;
		EXPECT_EQ(pattern.any_kind, c.any_kind) << c.text;
		// With no colon the pattern fits any kind, and the kind the parser leaves in it has no
		// meaning, so it isn't compared.
		if (!c.any_kind) {
			EXPECT_EQ(pattern.kind, c.kind) << c.text;
		}
		// Only the first colon separates the kind, so "a:x:y" keeps "x:y" as its label.
		EXPECT_EQ(pattern.label, c.label) << c.text;
	}
}

TEST(CallPatterns, ThatFitNoSlot)
{
	const struct {
		const char *text;
		bool fits;
	} cases[] = {
		{"D11", true},
		{"d88", true},
		{"Dr8", true},
		{"p:B45", true},
		{"s:C4", true},
		{"s:P68", true},
		{"U4", true},
		{"a:A88", true},
		{"p:D1#", true},
		{"s:U?", true},
		{"*", true},
		{"D99", false},
		{"D19", false},
		{"U9", false},
		{"U5", false},
		{"A91", false},
		{"Dr9", false},
		{"D1", false},
		{"11", false},
		{"s:P71", false},
		{"s:D71", false},
		{"s:B11", false},
		{"s:Dr*", false},
		{"p:P11", false},
		{"p:U1", false},
		{"a:D11", false},
		{"a:A9?", false},
		{"D1[12]", false},
	};
	for (const auto &c : cases) {
		CallPattern pattern;
		std::string error;
		// Patterns that fit no slot still parse: parse_call_pattern checks the form only, and
		// whether such a label can exist is a separate question.
		ASSERT_TRUE(parse_call_pattern(c.text, pattern, error)) << c.text;
		// The answer comes from trying candidate labels, and each must be a slot of the same kind
		// that the pattern fits. "s:Dr*" fits the text "Dr1", but that is no style, so the result
		// is false. "D1" fails because bank D takes two digits for programs and styles alike.
		EXPECT_EQ(call_pattern_fits_a_slot(pattern), c.fits) << c.text;
	}
}

TEST(CallPatterns, FitTheWholeLabelIgnoringCase)
{
	auto fits = [](const char *text, CallKind kind, const char *label) {
		CallPattern pattern;
		std::string error;
		// An ASSERT can't be used here, as it returns without a value and this lambda returns a
		// bool.
		EXPECT_TRUE(parse_call_pattern(text, pattern, error)) << text;
		return call_fits(pattern, kind, label);
	};
	EXPECT_TRUE(fits("D11", CallKind::Program, "D11"));
	// D11 names both a program and a style, so a pattern without a kind fits either one.
	EXPECT_TRUE(fits("d11", CallKind::Style, "D11"));
	EXPECT_FALSE(fits("D1", CallKind::Program, "D11"));  // whole label
	EXPECT_FALSE(fits("11", CallKind::Program, "D11"));
	EXPECT_TRUE(fits("p:dr*", CallKind::Program, "Dr7"));
	// The kind is compared before the text, so a label that matches is still turned down under
	// another kind.
	EXPECT_FALSE(fits("p:Dr*", CallKind::Style, "Dr7"));
	EXPECT_TRUE(fits("p:D1#", CallKind::Program, "D18"));
	EXPECT_FALSE(fits("p:D1#", CallKind::Program, "Dr1"));
	EXPECT_TRUE(fits("s:?1", CallKind::Style, "U1"));
	// "?" stands for exactly one character, so "?1" fits the two of U1 but not the three of P11.
	EXPECT_FALSE(fits("s:?1", CallKind::Style, "P11"));
	EXPECT_TRUE(fits("a:*", CallKind::Arrangement, "A45"));
	EXPECT_FALSE(fits("a:*", CallKind::Program, "A45"));

	// Labels of 10,000 characters fit nothing but what they spell out.
	std::string long_label(10000, 'D');
	EXPECT_FALSE(fits(long_label.c_str(), CallKind::Program, "D11"));
	std::string stars(10000, '*');
	// A star may stand for nothing, so thousands of them still fit three characters. A matcher
	// that tried every way to share out the label among the stars would take far too long here.
	EXPECT_TRUE(fits(stars.c_str(), CallKind::Program, "D11"));
	EXPECT_TRUE(fits(("p:" + stars + "1").c_str(), CallKind::Program,
	    "D11"));
	std::string marks(10000, '?');
	// Each "?" needs a character of its own, and D11 has just three for 10,000 of them.
	EXPECT_FALSE(fits(marks.c_str(), CallKind::Program, "D11"));
}

}  // namespace
