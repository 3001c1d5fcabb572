/*
 * End to end: name tables, the search and the listing, run through the
 * built binary over files from the fixture writer.
 */
#include <gtest/gtest.h>

#include "files/keyboard_files.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

// Each test builds keyboard files in a fresh temporary directory, runs the built program there and
// compares its whole standard output, so spacing, tabs and order count as much as content. Most
// tests go through expect_listing(), which also demands an empty error stream and status 0;
// expected text is a fixed heading plus entry lines, or this message alone when nothing is found.
// Tests that damage a file first build a valid one with the fixture writer, then patch its bytes.
const char no_names[] = "No matching names found\n";

// Both digits count from 1, as in the labels, so d(2, 2) is the word for the program listed as
// D22.
uint16_t
d(int first, int second)
{
	return program_word('D', first, second);
}

// Takes complete entry lines, each with its own newline. A run that finds nothing prints no
// heading, so no_names is passed to expect_listing() without this wrapper.
std::string
listing(const std::string &lines)
{
	return std::string(listing_heading) + lines;
}

// Finding no names is also held to status 0 and a silent error stream, since callers pass no_names
// here too.
void
expect_listing(const TempDir &dir, const std::vector<std::string> &args,
    const std::string &out)
{
	RunResult r = run_nomsek_in(dir.path, args);
	EXPECT_EQ(r.out, out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

// Only D11 is expected under uses, although the style also holds an A word. The second style is U2
// because styles count from 1.
TEST(Listing, TheTypicalRun)
{
	TempDir dir;
	dir.write("MINE.STY", style_file({
		{"8BEAT", {d(2, 2)}},
		{"PIANO BAL", {d(1, 1), program_word('A', 2, 3)}},
		{"16BEAT", {}},
		{"ROCK", {}},
	}));
	RunResult r = run_nomsek_in(dir.path, {"-p", "PIANO"});
	EXPECT_EQ(r.out, listing("PIANO BAL \tU2\tMINE.STY\tuses D11\n"));
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

// Without a pattern every kind of file is listed, files in name order and entries by slot. Labels
// keep their gaps: U3 is followed by U5. An entry without uses still has the tab before its line
// end.
TEST(Listing, EveryKind)
{
	TempDir dir;
	write_examples(dir.path);
	expect_listing(dir, {},
	    listing(
		"Intro     \tBSQ0\tGIG.BSQ\tuses A11, P11\n"
		"Verse     \tBSQ1\tGIG.BSQ\tuses A22, U1\n"
		"Chorus    \tBSQ2\tGIG.BSQ\tuses A91, D11\n"
		"Ending    \tBSQ3\tGIG.BSQ\tempty\n"
		"Piano Bal \tA11\tLIVE.ARR\tuses U2,D11,D23\n"
		"Ballad    \tA12\tLIVE.ARR\tuses D45\n"
		"Pop Rock  \tA13\tLIVE.ARR\tuses D15,D88,Dr7\n"
		"Jazz Trio \tA14\tLIVE.ARR\tuses C1\n"
		"8BEAT     \tU1\tMINE.STY\tuses D11,D23,Dr7\n"
		"PIANO BAL \tU2\tMINE.STY\tuses D11\n"
		"16BEAT    \tU3\tMINE.STY\tuses D45,Dr8\n"
		"SWING     \tU5\tMINE.STY\t\n"
		"GrandPiano\tD11\tPIANOS.PCG\t\n"
		"Brite Pno \tD12\tPIANOS.PCG\t\n"
		"E.Piano 1 \tD13\tPIANOS.PCG\t\n"
		"E.Piano 2 \tD14\tPIANOS.PCG\t\n"
		"Harpsichrd\tD15\tPIANOS.PCG\t\n"
		"Vibes     \tD16\tPIANOS.PCG\t\n"
		"Organ 1   \tD17\tPIANOS.PCG\t\n"
		"Jazz Organ\tD18\tPIANOS.PCG\t\n"
		"Strings   \tD21\tPIANOS.PCG\t\n"
		"Slow Str  \tD22\tPIANOS.PCG\t\n"
		"Pizzicato \tD23\tPIANOS.PCG\t\n"
		"Choir     \tD24\tPIANOS.PCG\t\n"
		"Brass     \tD25\tPIANOS.PCG\t\n"
		"Trumpet   \tD26\tPIANOS.PCG\t\n"
		"Alto Sax  \tD27\tPIANOS.PCG\t\n"
		"Flute     \tD28\tPIANOS.PCG\t\n"
		"Std Kit   \tDr7\tPIANOS.PCG\t\n"
		"Room Kit  \tDr8\tPIANOS.PCG\t\n"
		"Jazz Kit  \tDr9\tPIANOS.PCG\t\n"
		"Blues Jam \tS0\tSONGS.SNG\tuses D11,D22,Dr7\n"
		"Piano Solo\tS1\tSONGS.SNG\tuses D11empty\n"
		"Demo      \tS2\tSONGS.SNG\tempty\n"));
}

// Files form the outer order and patterns the inner one, so Brass (D25, found by "b?a") comes
// after Jazz Kit (Dr9, found by "kit"). Letter case is ignored, and a pattern may match anywhere
// in a name.
TEST(Listing, SeveralPatternsOverEveryKind)
{
	TempDir dir;
	write_examples(dir.path);
	expect_listing(dir, {"PIANO", "kit", "b?a"},
	    listing(
		"Piano Bal \tA11\tLIVE.ARR\tuses U2,D11,D23\n"
		"PIANO BAL \tU2\tMINE.STY\tuses D11\n"
		"8BEAT     \tU1\tMINE.STY\tuses D11,D23,Dr7\n"
		"16BEAT    \tU3\tMINE.STY\tuses D45,Dr8\n"
		"GrandPiano\tD11\tPIANOS.PCG\t\n"
		"E.Piano 1 \tD13\tPIANOS.PCG\t\n"
		"E.Piano 2 \tD14\tPIANOS.PCG\t\n"
		"Std Kit   \tDr7\tPIANOS.PCG\t\n"
		"Room Kit  \tDr8\tPIANOS.PCG\t\n"
		"Jazz Kit  \tDr9\tPIANOS.PCG\t\n"
		"Brass     \tD25\tPIANOS.PCG\t\n"
		"Piano Solo\tS1\tSONGS.SNG\tuses D11empty\n"));
	// Within a file the first pattern's hits come first.
	expect_listing(dir, {"-m", "*.ARR", "bal", "pop", "piano"},
	    listing(
		"Piano Bal \tA11\tLIVE.ARR\tuses U2,D11,D23\n"
		"Ballad    \tA12\tLIVE.ARR\tuses D45\n"
		"Pop Rock  \tA13\tLIVE.ARR\tuses D15,D88,Dr7\n"
		"Piano Bal \tA11\tLIVE.ARR\tuses U2,D11,D23\n"));
}

// Indexes 0 to 63 are split by eights: 9 gives 9/8+1 = 2 and 9%8+1 = 2, so D22, and 63 gives D88.
// From 64 on, a program set continues with Dr7 (index minus 57), while arrangements simply go on
// to A91. The unnamed slots between are not listed, yet they count towards the index.
TEST(Listing, ProgramSetAndArrangementLabels)
{
	TempDir dir;
	std::vector<std::string> names(66);
	names[0] = "FIRST";
	names[9] = "TENTH";
	names[63] = "LAST D";
	names[64] = "KIT 7";
	names[65] = "KIT 8";
	dir.write("P.PCG", program_set_file(names));
	std::vector<ArrangementEntry> arrangements(66);
	arrangements[63].name = "A63";
	arrangements[64].name = "A64";
	arrangements[65].name = "A65";
	dir.write("R.ARR", arrangement_file(arrangements));
	expect_listing(dir, {},
	    listing(
		"FIRST     \tD11\tP.PCG\t\n"
		"TENTH     \tD22\tP.PCG\t\n"
		"LAST D    \tD88\tP.PCG\t\n"
		"KIT 7     \tDr7\tP.PCG\t\n"
		"KIT 8     \tDr8\tP.PCG\t\n"
		"A63       \tA88\tR.ARR\t\n"
		"A64       \tA91\tR.ARR\t\n"
		"A65       \tA92\tR.ARR\t\n"));
}

TEST(Listing, NameColumn)
{
	TempDir dir;
	Bytes file = program_set_file({"TENLETTERS", "x", "   PIANO",
	    "AB", "A B"});
	// Name 3 becomes "AB", a zero byte, "CD" and spaces.
	size_t name3 = get_long(file.data() + program_set_descriptor) +
	    3 * name_width;
	file[name3 + 2] = 0;
	file[name3 + 3] = 'C';
	file[name3 + 4] = 'D';
	dir.write("P.PCG", file);
	// The column is ten wide: leading spaces stay, and the shown name stops at a zero byte and is
	// padded.
	expect_listing(dir, {},
	    listing(
		"TENLETTERS\tD11\tP.PCG\t\n"
		"x         \tD12\tP.PCG\t\n"
		"   PIANO  \tD13\tP.PCG\t\n"
		"AB        \tD14\tP.PCG\t\n"
		"A B       \tD15\tP.PCG\t\n"));
	// The search sees the bytes behind the zero that the column hides: "*" spans the zero byte,
	// but "?" does not match one.
	expect_listing(dir, {"B*C"}, listing("AB        \tD14\tP.PCG\t\n"));
	expect_listing(dir, {"B?C"}, no_names);
	expect_listing(dir, {" P"}, listing("   PIANO  \tD13\tP.PCG\t\n"));
}

// A name of no characters and one of ten spaces are both skipped, even by "*". The single-space
// pattern finds nothing either, so the padding after ONE and THREE is not searched.
TEST(Listing, BlankNamesKeepTheirIndex)
{
	TempDir dir;
	dir.write("P.PCG", program_set_file({"", "ONE", "          ",
	    "THREE"}));
	expect_listing(dir, {"*"},
	    listing("ONE       \tD12\tP.PCG\t\n"
		    "THREE     \tD14\tP.PCG\t\n"));
	expect_listing(dir, {" "}, no_names);
}

// Hits are not merged across patterns: the whole list for "A" is followed by the whole list for
// "B".
TEST(Listing, NameFittingTwoPatternsIsListedTwice)
{
	TempDir dir;
	dir.write("P.PCG", program_set_file({"AB", "BA", "C"}));
	expect_listing(dir, {"A", "B"},
	    listing("AB        \tD11\tP.PCG\t\n"
		    "BA        \tD12\tP.PCG\t\n"
		    "AB        \tD11\tP.PCG\t\n"
		    "BA        \tD12\tP.PCG\t\n"));
}

// With the flag set a style is dropped even if it names a program, as SILENT does. LOUD stays U2,
// because the dropped style before it keeps its slot.
TEST(Listing, EmptyStylesAreDropped)
{
	TempDir dir;
	dir.write("E.STY", style_file({{"QUIET", {}, true},
	    {"SILENT", {d(1, 1)}, true}}));
	expect_listing(dir, {}, no_names);
	dir.write("F.STY", style_file({{"QUIET", {}, true},
	    {"LOUD", {d(1, 1)}}}));
	expect_listing(dir, {}, listing("LOUD      \tU2\tF.STY\tuses D11\n"));
}

// The table length must be a multiple of ten from 10 to 4000, that is 1 to 400 names. 0xFFFFFFF6
// would be -10 if read as signed, a multiple of ten that a signed check could let through.
TEST(NameTable, DescriptorLimits)
{
	const struct {
		uint32_t length;
		bool searched;
	} cases[] = {
		{4000, true}, {4010, false}, {15, false}, {0, false},
		{10, true}, {0xFFFFFFF6, false}, {0x80000000, false},
	};
	for (const auto &c : cases) {
		TempDir dir;
		std::vector<std::string> names(400, "NAME");
		names[0] = "FIRST";
		names[399] = "LAST";
		Bytes file = program_set_file(names);
		// The spare bytes keep a length of 4010 inside the file, so it is the limit that refuses
		// it and not the file's end.
		file.resize(file.size() + 20, ' ');
		put_long(file, program_set_descriptor + 4, c.length);
		dir.write("P.PCG", file);
		RunResult r = run_nomsek_in(dir.path, {"FIRST", "LAST"});
		std::string expected = no_names;
		// All 400 names reach LAST at index 399, shown as Dr342 (399 - 57). A length of 10 covers
		// the first name only.
		if (c.searched && c.length == 4000)
			expected = listing("FIRST     \tD11\tP.PCG\t\n"
			    "LAST      \tDr342\tP.PCG\t\n");
		else if (c.searched)
			expected = listing("FIRST     \tD11\tP.PCG\t\n");
		EXPECT_EQ(r.out, expected) << c.length;
	}
}

TEST(NameTable, BackingSequenceNames)
{
	TempDir dir;
	// The explicit length is needed: built from the literal alone, the string would end at the
	// zero byte.
	std::string zero_inside("AB\0CD", 5);
	dir.write("Q.BSQ", backing_sequence_file({{zero_inside, 0, 0},
	    {zero_inside, 0, 0}}));
	// Slot 0 keeps the bytes behind its zero byte; slot 1 is copied up
	// to it and filled with zeros.
	expect_listing(dir, {"B*C"},
	    listing("AB        \tBSQ0\tQ.BSQ\tuses A11, P11\n"));
	expect_listing(dir, {"AB"},
	    listing("AB        \tBSQ0\tQ.BSQ\tuses A11, P11\n"
		    "AB        \tBSQ1\tQ.BSQ\tuses A11, P11\n"));
}

// The size limit does not keep a larger file from being listed: one byte over, its name and uses
// still appear.
TEST(NameTable, BackingSequenceJustAboveTheLimit)
{
	TempDir dir;
	Bytes file = backing_sequence_file({{"INTRO", 0, 0}});
	file.resize(bsq_size_limit + 1);
	dir.write("Q.BSQ", file);
	expect_listing(dir, {},
	    listing("INTRO     \tBSQ0\tQ.BSQ\tuses A11, P11\n"));
}

// Unlike an empty style, an empty song with a name is listed. Program index 5 shows as D16 (5/8+1,
// 5%8+1).
TEST(NameTable, SongNames)
{
	TempDir dir;
	std::vector<SongEntry> slots(10, SongEntry{"", {}, true});
	slots[0].name = "FIRST";
	slots[9] = {"LAST SONG", {{5, 0}}};
	slots[4].name = std::string("X\0YZ", 4);
	dir.write("S.SNG", song_file(slots));
	expect_listing(dir, {},
	    listing("FIRST     \tS0\tS.SNG\tempty\n"
		    "X         \tS4\tS.SNG\tempty\n"
		    "LAST SONG \tS9\tS.SNG\tuses D16\n"));
	// Song names end at the zero byte for the search too, unlike those of a program set, so the Y
	// behind it is not found.
	expect_listing(dir, {"X*Y"}, no_names);
}

// The file with the bad length is passed over silently: the error stream stays empty and the
// status is 0.
TEST(NameTable, OtherFilesStillSearchedAfterABadOne)
{
	TempDir dir;
	Bytes bad = program_set_file({"BAD"});
	put_long(bad, program_set_descriptor + 4, 4010);
	dir.write("A.PCG", bad);
	dir.write("B.PCG", program_set_file({"GOOD"}));
	expect_listing(dir, {}, listing("GOOD      \tD11\tB.PCG\t\n"));
}

TEST(Listing, ControlCharactersOfPathsShowAsQuestionMarks)
{
	// A listing line is one entry: a line end in a path must not make
	// two of it, nor an escape sequence act where the listing is read.
	// Names are the keyboard's bytes, as they are, away from a terminal.
	TempDir dir;
	Bytes one = program_set_file({"ESC\x1b[2J", "T\tB\x7f\x01"});
	ImageEntry short_only = image_file("\x1b[2J.PCG", one);
	short_only.short_only = true;
	dir.write("C.IMG", fat_image({
		short_only,
		image_file("Line\nend.PCG", one),
		image_file("Tab\tDel\x7f.PCG", one),
		// U+0085 and U+009B are controls; U+00A0 and U+00E9 are not.
		image_file("C1 \xc2\x85\xc2\x9b[2J \xc2\xa0\xc3\xa9.PCG", one),
	}));
	// Expected lines follow the order of the paths, not that in which the image was filled. Each
	// control character becomes one "?", even U+0085, which takes two bytes in UTF-8.
	const std::string in = "C.IMG" + walk_separator();
	std::string lines;
	for (const char *shown : {"?[2J.PCG", "C1 ??[2J \xc2\xa0\xc3\xa9.PCG",
	    "Line?end.PCG", "Tab?Del?.PCG"})
		lines += "ESC\x1b[2J   \tD11\t" + in + shown + "\t\n"
		    "T\tB\x7f\x01     \tD12\t" + in + shown + "\t\n";
	expect_listing(dir, {"-m", "C.IMG"}, listing(lines));
}

// The prompts go to the error stream, so standard output holds just the 50 entries and two heading
// lines, 52 line ends. No key is needed for the run to finish.
TEST(Paging, WithoutATerminalThePromptsStillShow)
{
	TempDir dir;
	std::vector<std::string> names;
	for (int i = 0; i < 50; i++)
		names.push_back("P" + std::to_string(i));
	dir.write("P.PCG", program_set_file(names));
	RunResult r = run_nomsek_in(dir.path, {"-p"});
	const std::string prompt =
	    "-- press any key to continue or <esc> to stop --\n";
	EXPECT_EQ(r.err, prompt + prompt);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 52);
}

}  // namespace

namespace {

// Guards the checked-in example files against drifting from the writer, whose output the tests
// above rely on. Comparing inside EXPECT_TRUE keeps the binary contents out of a failure message.
TEST(Examples, AreWhatTheFixtureWriterWrites)
{
	TempDir dir;
	write_examples(dir.path);
	for (const char *name : {"GIG.BSQ", "LIVE.ARR", "MINE.STY",
	    "PIANOS.PCG", "SONGS.SNG"})
		EXPECT_TRUE(read_file(dir.at(name)) == read_file(
		    std::string(NOMSEK_SOURCE_DIR "/examples/") + name))
		    << name << ": run nomsek-fixtures examples examples";
}

}  // namespace
