/*
 * The detail builders on files written by the fixture writer.
 */
#include "listing/details.h"

#include <gtest/gtest.h>

#include <cstring>
#ifndef _WIN32
#include <dirent.h>
#endif
#include <string>

#include "files/keyboard_files.h"
#include "tests/fixture.h"
#include "tests/temp_dir.h"

namespace {

using Builder = void (*)(const char *, int, EntryDetail &);

// Writes the file's bytes as F, overwriting what an earlier case left there, and runs one builder
// on it. The buffer is first filled with x and no zero byte, so that a builder has to start and
// end the text itself.
std::string
detail_of(Builder build, const TempDir &dir, const Bytes &file, int index)
{
	dir.write("F", file);
	EntryDetail detail;
	std::memset(detail.text, 'x', sizeof detail.text);
	build(dir.at("F").c_str(), index, detail);
	return detail.text;
}

// The digits are those of the label: d(2, 3) is the word for D23.
uint16_t
d(int first, int second)
{
	return program_word('D', first, second);
}

// Bank A programs stand for calls that the uses list leaves out.
uint16_t
a(int first, int second)
{
	return program_word('A', first, second);
}

// The style comes first unless its label starts with P, then the programs in field order, each
// once. Style 48 with D11 and D23 gives "uses U1,D11,D23"; style 56 is itself labelled D11, so the
// program D11 is not added again.
TEST(ArrangementDetail, StyleAndPrograms)
{
	TempDir dir;
	const struct {
		ArrangementEntry entry;
		std::string detail;
	} cases[] = {
		{{"A", 0, {d(1, 1), d(1, 1), d(1, 1), d(1, 1), d(1, 1),
		    d(1, 1)}}, "uses D11"},
		{{"A", 56, {d(1, 1)}}, "uses D11"},  // the style holds D11
		{{"A", 48, {d(1, 1), d(2, 3)}}, "uses U1,D11,D23"},
		{{"A", 104, {d(4, 5)}}, "uses style??,D45"},
		{{"A", 5, {a(1, 1), program_word('B', 2, 2)}}, ""},
		{{"A", 47, {drum_kit_word(6), drum_kit_word(7),
		    drum_kit_word(8)}}, "uses Dr7,Dr8"},
		{{"A", 0, {0xF57F}}, "uses D10"},
		{{"A", -1, {d(8, 8)}}, "uses U,D88"},
		{{"A", 0, {0x0245}}, ""},  // "?" labels are never listed
	};
	for (const auto &c : cases)
		EXPECT_EQ(detail_of(arrangement_detail, dir,
		    arrangement_file({c.entry}), 0), c.detail);
}

// Each record calls a different program, so a wrong index shows in the text. Style 0 adds nothing
// to record 1, while style 52 puts C1 before D33 in record 2.
TEST(ArrangementDetail, RecordOfTheIndex)
{
	TempDir dir;
	Bytes file = arrangement_file({{"A", 0, {d(1, 1)}},
	    {"B", 0, {d(2, 2)}}, {"C", 52, {d(3, 3)}}});
	EXPECT_EQ(detail_of(arrangement_detail, dir, file, 1), "uses D22");
	EXPECT_EQ(detail_of(arrangement_detail, dir, file, 2),
	    "uses C1,D33");
}

TEST(ArrangementDetail, UnreadableParts)
{
	TempDir dir;
	Bytes file = arrangement_file({{"A", 48, {d(1, 1)}}});
	Bytes short_record = file;
	// One byte less and the record is no longer whole, so the text stays empty rather than naming
	// the calls that could still be read.
	short_record.resize(short_record.size() - 1);
	EXPECT_EQ(detail_of(arrangement_detail, dir, short_record, 0), "");
	Bytes short_header = file;
	short_header.resize(arrangement_header_length - 1);
	EXPECT_EQ(detail_of(arrangement_detail, dir, short_header, 0), "");
	Bytes negative = file;
	// As a signed 32-bit number this offset is -256, a place before the file's start.
	put_long(negative, arrangement_records_field, 0xFFFFFF00);
	EXPECT_EQ(detail_of(arrangement_detail, dir, negative, 0), "");
	Bytes past_end = file;
	// This offset is 15 below the largest signed 32-bit number, so adding the length of three
	// records for index 3 must not wrap round to a place inside the file.
	put_long(past_end, arrangement_records_field, 0x7FFFFFF0);
	EXPECT_EQ(detail_of(arrangement_detail, dir, past_end, 3), "");
}

// The empty mark follows the uses text with no separator, hence "uses D12empty"; a style that
// calls nothing listed gives "empty" alone, or no text when it is not empty.
TEST(StyleDetail, ProgramsAndEmpty)
{
	TempDir dir;
	std::vector<StyleEntry> styles = {
		{"8BEAT", {d(1, 1), d(2, 3), drum_kit_word(7)}},
		{"PIANO BAL", {d(1, 1), a(2, 3)}},
		{"SWING", {a(1, 2), program_word('B', 1, 1)}},
		{"ROCK", {d(1, 2)}, true},
		{"QUIET", {}, true, 2000},
		{"LAST", {d(8, 8), d(8, 8)}},
	};
	Bytes file = style_file(styles);
	const char *expected[] = {"uses D11,D23,Dr7", "uses D11", "",
		"uses D12empty", "empty", "uses D88"};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(detail_of(style_detail, dir, file, i), expected[i])
		    << i;
}

TEST(StyleDetail, BlockStartWraps)
{
	TempDir dir;
	std::vector<StyleEntry> styles = {{"ONE", {d(1, 1)}},
	    {"TWO", {d(2, 2)}}};
	Bytes file = style_file(styles);
	// A directory length of "minus block 0's size" makes the sum for
	// style 1 wrap round to where block 0 lies, while style 0's start
	// is negative and seeks nowhere.
	uint32_t length = style_directory_entry_length * 2;
	put_long(file, style_directory_length_field,
	    length - styles[0].block_size);
	// Style 1 therefore reports the D11 of block 0, not its own D22.
	EXPECT_EQ(detail_of(style_detail, dir, file, 1), "uses D11");
	EXPECT_EQ(detail_of(style_detail, dir, file, 0), "");
}

TEST(StyleDetail, UnreadableParts)
{
	TempDir dir;
	std::vector<StyleEntry> styles = {{"ONE", {d(1, 1)}},
	    {"TWO", {d(2, 2)}}};
	Bytes file = style_file(styles);
	Bytes short_block = file;
	// Only the last byte of block 1 is cut off, so style 1 loses its text while style 0, whose
	// block lies before it, keeps its own.
	short_block.resize(style_block_at(styles, 1) + style_block_length - 1);
	EXPECT_EQ(detail_of(style_detail, dir, short_block, 1), "");
	EXPECT_EQ(detail_of(style_detail, dir, short_block, 0), "uses D11");
	Bytes short_header = file;
	short_header.resize(style_header_length - 1);
	EXPECT_EQ(detail_of(style_detail, dir, short_header, 0), "");
	Bytes lost_directory = file;
	// The directory is placed far past the end of the file here, and at -16 further down; neither
	// may yield any text.
	put_long(lost_directory, style_directory_field, 0x7FFFFF00);
	EXPECT_EQ(detail_of(style_detail, dir, lost_directory, 1), "");
	Bytes negative_directory = file;
	put_long(negative_directory, style_directory_field, 0xFFFFFFF0);
	EXPECT_EQ(detail_of(style_detail, dir, negative_directory, 1), "");
}

// The arrangement number splits into number / 8 + 1 and number % 8 + 1: 9 gives A22 and 64 gives
// A91. It is not limited to a real bank, so 0xFFFF gives A81928. An empty sequence shows the mark
// without its calls, and index 5, which was given no entry, reads as empty.
TEST(BackingSequenceDetail, ArrangementAndStyle)
{
	TempDir dir;
	Bytes file = backing_sequence_file({
		{"Intro", 0, 0},
		{"Verse", 9, 48},
		{"Chorus", 64, 56},
		{"Ending", 3, 1, true},
		{"Odd", 0xFFFF, -1},
	});
	const char *expected[] = {"uses A11, P11", "uses A22, U1",
		"uses A91, D11", "empty", "uses A81928, U", "empty"};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(detail_of(backing_sequence_detail, dir, file, i),
		    expected[i]) << i;
}

TEST(BackingSequenceDetail, ShortFiles)
{
	TempDir dir;
	Bytes file = backing_sequence_file({{"Intro", 8, 104}});
	Bytes short_table = file;
	// The record can still be read with the table cut short, so its calls are named: arrangement 8
	// is A21.
	short_table.resize(bsq_table_offset + 10);
	EXPECT_EQ(detail_of(backing_sequence_detail, dir, short_table, 0),
	    "uses A21, style??");
	Bytes short_record = file;
	short_record.resize(bsq_records_offset + bsq_record_length - 1);
	EXPECT_EQ(detail_of(backing_sequence_detail, dir, short_record, 0),
	    "");
}

// Programs are listed in track order, each once. With flags 0, program 0 is D11 and 64 is Dr7;
// with 0x80 the same numbers give labels that are not listed.
TEST(SongDetail, TracksAndEmpty)
{
	TempDir dir;
	std::vector<SongTrack> sixteen;
	for (int t = 0; t < 16; t++)
		sixteen.push_back({static_cast<uint8_t>(t), 0});
	Bytes file = song_file({
		{"Blues", {{0, 0}, {1, 0}, {0, 0}, {64, 0}, {65, 0}}},
		{"Banks", {{0, 0x80}, {64, 0x80}, {134, 0x80}, {128, 0x80},
		    {133, 0x80}}},
		{"Full", sixteen, true},
		{"Some", {{0, 0}, {1, 0}}, true},
		{"Nothing", {{0, 0x80}}, true},
	});
	const char *expected[] = {"uses D11,D12,Dr7,Dr8", "",
		"uses D11,D12,D13,D14,D15,D16,D17,D18,D21,D22,D23,D24,D25,"
		"D26,D27,D28empty",
		"uses D11,D12empty", "empty", "empty"};
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(detail_of(song_detail, dir, file, i), expected[i])
		    << i;
	// The longest text: "uses " is 5 characters, sixteen labels 48, the commas between them 15 and
	// "empty" 5, 73 in all, which fits the 100-byte buffer.
	EXPECT_EQ(std::strlen(expected[2]), 73u);
}

TEST(SongDetail, LastSlotAndShortTable)
{
	TempDir dir;
	std::vector<SongEntry> slots(10, SongEntry{"S", {{0, 0}}});
	Bytes file = song_file(slots);
	EXPECT_EQ(detail_of(song_detail, dir, file, 9), "uses D11");
	// 306 is 9 * 34 and 340 is 10 * 34: copying the word makes slot 9's equal to the one after it,
	// and slot 9 then reads as empty though its track still names D11. Slot 8 is unaffected.
	put_word(file, song_table_offset + 340, get_word(file.data() +
	    song_table_offset + 306));
	EXPECT_EQ(detail_of(song_detail, dir, file, 9), "uses D11empty");
	EXPECT_EQ(detail_of(song_detail, dir, file, 8), "uses D11");
	// With the table a byte short the empty mark goes, but the calls are still read.
	file.resize(song_table_offset + song_table_length - 1);
	EXPECT_EQ(detail_of(song_detail, dir, file, 9), "uses D11");
}

TEST(Details, FileThatCannotBeOpened)
{
	for (Builder build : {style_detail, arrangement_detail,
	    backing_sequence_detail, song_detail}) {
		EntryDetail detail;
		// Old text in the buffer must be cleared even when the file cannot be opened.
		std::strcpy(detail.text, "stale");
		build("/nonexistent/F", 0, detail);
		EXPECT_STREQ(detail.text, "");
	}
}

#ifndef _WIN32
// The count takes in the dot entries and the descriptor opendir itself holds. Both are there each
// time, so only the difference between two counts means anything. It is -1 where the folder cannot
// be opened.
int
open_descriptors()
{
	int n = 0;
	DIR *dir = opendir("/proc/self/fd");
	if (dir == nullptr)
		return -1;
	while (readdir(dir) != nullptr)
		n++;
	closedir(dir);
	return n;
}

TEST(Details, EveryBuilderClosesItsFile)
{
	TempDir dir;
	dir.write("S", style_file({{"A", {d(1, 1)}}, {"B", {}, true}}));
	dir.write("R", arrangement_file({{"A", 0, {d(1, 1)}}}));
	dir.write("Q", backing_sequence_file({{"A", 0, 0}}));
	dir.write("G", song_file({{"A", {{0, 0}}}}));
	Bytes truncated = song_file({{"A", {{0, 0}}}});
	// Cut to 100 bytes, this song file takes the builders through their early ways out;
	// style_detail reads it too, as a file of the wrong kind.
	truncated.resize(100);
	dir.write("T", truncated);
	int before = open_descriptors();
	EntryDetail detail;
	// The remainders also reach indexes past the entries written, such as 2 of two styles and 1 of
	// one arrangement, so those ways out are counted as well. A descriptor left open in any round
	// would raise the final count.
	for (int i = 0; i < 3000; i++) {
		style_detail(dir.at("S").c_str(), i % 3, detail);
		arrangement_detail(dir.at("R").c_str(), i % 2, detail);
		backing_sequence_detail(dir.at("Q").c_str(), i % 10, detail);
		song_detail(dir.at("G").c_str(), i % 10, detail);
		song_detail(dir.at("T").c_str(), i % 10, detail);
		style_detail(dir.at("T").c_str(), i % 10, detail);
	}
	EXPECT_EQ(open_descriptors(), before);
}
#endif

}  // namespace
