/*
 * End to end: --uses, which keeps the entries that call a thing, and
 * --links, the calls turned round place by place, over the example files,
 * sticks of disk images and damaged files.  The README's commands of its
 * section on them are run here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/keyboard_files.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_archive.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/harness.h"

namespace {

size_t
count_lines(const std::string &text)
{
	return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

uint16_t
d(int first, int second)
{
	return program_word('D', first, second);
}

// A style file of one style, name, calling D11 and D12, cut 40 bytes into
// its block: inside its program words.
Bytes
style_cut_in_its_calls(const std::string &name)
{
	std::vector<StyleEntry> styles = {{name, {d(1, 1), d(1, 2)}}};
	Bytes cut = style_file(styles);
	cut.resize(style_block_at(styles, 0) + 40);
	return cut;
}

void
expect_run(const std::string &dir, const std::vector<std::string> &args,
    const std::string &out, const std::string &err = "", int status = 0)
{
	RunResult r = run_nomsek_in(dir, args);
	std::string line;
	for (const auto &a : args)
		line += " '" + a.substr(0, 40) + "'";
	EXPECT_EQ(r.out, out) << "nomsek" << line;
	EXPECT_EQ(r.err, err) << "nomsek" << line;
	EXPECT_EQ(r.status, status) << "nomsek" << line;
}

// The whole --links listing of the example files.
const char example_links[] =
    ".:\n"
    "program     A11  built in                            used by "
    "Piano Bal (A11, LIVE.ARR), Ballad (A12, LIVE.ARR), Pop Rock (A13, "
    "LIVE.ARR), Jazz Trio (A14, LIVE.ARR), 8BEAT (U1, MINE.STY), PIANO BAL "
    "(U2, MINE.STY), 16BEAT (U3, MINE.STY), SWING (U5, MINE.STY), Blues "
    "Jam (S0, SONGS.SNG), Piano Solo (S1, SONGS.SNG, empty), Demo (S2, "
    "SONGS.SNG, empty)\n"
    "program     A14  built in                            used by "
    "Blues Jam (S0, SONGS.SNG)\n"
    "program     A23  built in                            used by "
    "PIANO BAL (U2, MINE.STY)\n"
    "program     B11  built in                            used by "
    "Ballad (A12, LIVE.ARR)\n"
    "program     B12  built in                            used by "
    "SWING (U5, MINE.STY)\n"
    "program     D11  held      GrandPiano  PIANOS.PCG    used by "
    "Piano Bal (A11, LIVE.ARR), 8BEAT (U1, MINE.STY), PIANO BAL (U2, "
    "MINE.STY), Blues Jam (S0, SONGS.SNG), Piano Solo (S1, SONGS.SNG, "
    "empty)\n"
    "program     D12  unused    Brite Pno   PIANOS.PCG\n"
    "program     D13  unused    E.Piano 1   PIANOS.PCG\n"
    "program     D14  unused    E.Piano 2   PIANOS.PCG\n"
    "program     D15  held      Harpsichrd  PIANOS.PCG    used by "
    "Pop Rock (A13, LIVE.ARR)\n"
    "program     D16  unused    Vibes       PIANOS.PCG\n"
    "program     D17  unused    Organ 1     PIANOS.PCG\n"
    "program     D18  unused    Jazz Organ  PIANOS.PCG\n"
    "program     D21  unused    Strings     PIANOS.PCG\n"
    "program     D22  held      Slow Str    PIANOS.PCG    used by "
    "Blues Jam (S0, SONGS.SNG)\n"
    "program     D23  held      Pizzicato   PIANOS.PCG    used by "
    "Piano Bal (A11, LIVE.ARR), 8BEAT (U1, MINE.STY)\n"
    "program     D24  unused    Choir       PIANOS.PCG\n"
    "program     D25  unused    Brass       PIANOS.PCG\n"
    "program     D26  unused    Trumpet     PIANOS.PCG\n"
    "program     D27  unused    Alto Sax    PIANOS.PCG\n"
    "program     D28  unused    Flute       PIANOS.PCG\n"
    "program     D45  missing                             used by "
    "Ballad (A12, LIVE.ARR), 16BEAT (U3, MINE.STY)\n"
    "program     D88  missing                             used by "
    "Pop Rock (A13, LIVE.ARR)\n"
    "program     Dr7  held      Std Kit     PIANOS.PCG    used by "
    "Pop Rock (A13, LIVE.ARR), 8BEAT (U1, MINE.STY), Blues Jam (S0, "
    "SONGS.SNG)\n"
    "program     Dr8  held      Room Kit    PIANOS.PCG    used by "
    "16BEAT (U3, MINE.STY)\n"
    "style       P11  built in                            used by "
    "Intro (BSQ0, GIG.BSQ)\n"
    "style       P12  built in                            used by "
    "Ending (BSQ3, GIG.BSQ, empty)\n"
    "style       P13  built in                            used by "
    "Ballad (A12, LIVE.ARR)\n"
    "style       U1   held      8BEAT       MINE.STY      used by "
    "Verse (BSQ1, GIG.BSQ)\n"
    "style       U2   held      PIANO BAL   MINE.STY      used by "
    "Piano Bal (A11, LIVE.ARR)\n"
    "style       U3   unused    16BEAT      MINE.STY\n"
    "style       C1   built in                            used by "
    "Jazz Trio (A14, LIVE.ARR)\n"
    "style       D11  built in                            used by "
    "Chorus (BSQ2, GIG.BSQ)\n"
    "style       D15  built in                            used by "
    "Pop Rock (A13, LIVE.ARR)\n"
    "arrangement A11  held      Piano Bal   LIVE.ARR      used by "
    "Intro (BSQ0, GIG.BSQ)\n"
    "arrangement A12  unused    Ballad      LIVE.ARR\n"
    "arrangement A13  unused    Pop Rock    LIVE.ARR\n"
    "arrangement A14  held      Jazz Trio   LIVE.ARR      used by "
    "Ending (BSQ3, GIG.BSQ, empty)\n"
    "arrangement A22  missing                             used by "
    "Verse (BSQ1, GIG.BSQ)\n";

TEST(Links, TheWholeListingOfTheExamples)
{
	TempDir dir;
	write_examples(dir.path);
	expect_run(dir.path, {"--links"}, example_links);
	// -p pages it as the listing: its lines take 68 rows at 80 columns,
	// the width where none is known, so two prompts.
	RunResult r = run_nomsek_in(dir.path, {"-p", "--links"});
	EXPECT_EQ(r.out, example_links);
	EXPECT_EQ(r.err, "-- press any key to continue or <esc> to stop --\n"
	    "-- press any key to continue or <esc> to stop --\n");
}

// The lines of example_links for these labels of one kind.
std::string
example_lines(const std::string &kind, const std::vector<std::string> &labels)
{
	std::istringstream in(example_links);
	std::string line, out;
	while (std::getline(in, line))
		for (const std::string &label : labels)
			if (line.rfind(kind, 0) == 0 &&
			    line.substr(12, label.size() + 1) == label + " ")
				out += line + "\n";
	return out;
}

TEST(Links, ChosenByHoldersNamesAndByLabels)
{
	TempDir dir;
	write_examples(dir.path);
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		// Things without a holder have no name to fit.
		{{"--links", "piano"}, ".:\n" +
		    example_lines("program", {"D11", "D13", "D14"}) +
		    example_lines("style", {"U2"}) +
		    example_lines("arrangement", {"A11"})},
		{{"--links", "--uses", "D11"}, ".:\n" +
		    example_lines("program", {"D11"}) +
		    example_lines("style", {"D11"})},
		{{"--links", "--uses", "p:dr#", "--uses", "style:U*"}, ".:\n" +
		    example_lines("program", {"Dr7", "Dr8"}) +
		    example_lines("style", {"U1", "U2", "U3"})},
		{{"--links", "--uses", "a:*", "pop", "jazz"}, ".:\n" +
		    example_lines("arrangement", {"A13", "A14"})},
		{{"--links", "--uses", "s:D11", "piano"}, "No matching names found\n"},
		{{"--links", ""}, "No matching names found\n"},
	};
	for (const auto &c : cases)
		expect_run(dir.path, c.args, c.out);
}

// A name with a zero byte inside is found by what follows it, as the name
// search finds it, and written up to it, as the listing writes it.
TEST(Links, HoldersAreChosenAsTheNameSearchFindsThem)
{
	TempDir dir;
	dir.write("P.PCG", program_set_file({std::string("AB\0CD", 5), "CD"}));
	dir.write("S.STY", style_file({{"S", {d(1, 1)}}}));
	expect_run(dir.path, {"--links", "--uses", "p:*", "cd"}, ".:\n"
	    "program     D11  held      AB          P.PCG         used by "
	    "S (U1, S.STY)\n"
	    "program     D12  unused    CD          P.PCG\n");
}

TEST(Links, DataFormsHaveARowForEachHolderAndEachCaller)
{
	TempDir dir;
	write_examples(dir.path);
	expect_run(dir.path, {"--links", "--csv", "--uses", "p:D12",
	    "--uses", "s:P12"},
	    "place,kind,label,state,role,name,location,file,file_kind,"
	    "empty\r\n"
	    ".,program,D12,unused,holds,Brite Pno,D12,PIANOS.PCG,program set,"
	    "false\r\n"
	    ".,style,P12,built in,calls,Ending,BSQ3,GIG.BSQ,backing sequence,"
	    "true\r\n");
	expect_run(dir.path, {"--json", "--links", "--uses", "a:A1#",
	    "e.piano 2", "ballad"},
	    "{\"place\":\".\",\"kind\":\"arrangement\",\"label\":\"A12\","
	    "\"state\":\"unused\",\"role\":\"holds\",\"name\":\"Ballad\","
	    "\"location\":\"A12\",\"file\":\"LIVE.ARR\","
	    "\"file_kind\":\"arrangement\",\"empty\":false}\n");
	const std::string d23 = "{\"place\":\".\",\"kind\":\"program\","
	    "\"label\":\"D23\",\"state\":\"held\",";
	expect_run(dir.path, {"--json", "--links", "--uses", "p:D23"},
	    d23 + "\"role\":\"holds\",\"name\":\"Pizzicato\","
	    "\"location\":\"D23\",\"file\":\"PIANOS.PCG\","
	    "\"file_kind\":\"program set\",\"empty\":false}\n" +
	    d23 + "\"role\":\"calls\",\"name\":\"Piano Bal\","
	    "\"location\":\"A11\",\"file\":\"LIVE.ARR\","
	    "\"file_kind\":\"arrangement\",\"empty\":false}\n" +
	    d23 + "\"role\":\"calls\",\"name\":\"8BEAT\",\"location\":\"U1\","
	    "\"file\":\"MINE.STY\",\"file_kind\":\"style\","
	    "\"empty\":false}\n");
	// CSV's header comes whatever is found; JSON has no header.
	const std::string header = "place,kind,label,state,role,name,"
	    "location,file,file_kind,empty\r\n";
	expect_run(dir.path, {"--csv", "--links", "nothing"}, header,
	    "No matching names found\n");
	expect_run(dir.path, {"--json", "--links", "nothing"}, "",
	    "No matching names found\n");
	TempDir empty;
	expect_run(empty.path, {"--links", "--csv"}, header,
	    "No KORG files found\n");
}

TEST(Uses, EntriesThatCallAThing)
{
	TempDir dir;
	write_examples(dir.path);
	const std::string piano_bal = "Piano Bal \tA11\tLIVE.ARR\tuses U2,D11,D23\n";
	const std::string calls_d11 = piano_bal +
	    "8BEAT     \tU1\tMINE.STY\tuses D11,D23,Dr7\n"
	    "PIANO BAL \tU2\tMINE.STY\tuses D11\n"
	    "Blues Jam \tS0\tSONGS.SNG\tuses D11,D22,Dr7\n"
	    "Piano Solo\tS1\tSONGS.SNG\tuses D11empty\n";
	const std::string chorus = "Chorus    \tBSQ2\tGIG.BSQ\tuses A91, D11\n";
	const std::string h = listing_heading;
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{{"--uses", "p:D11"}, h + calls_d11},
		{{"--uses", "program:d11"}, h + calls_d11},
		{{"--uses", "D11"}, h + chorus + calls_d11},
		{{"--uses", "s:D11"}, h + chorus},
		{{"--uses", "s:U2", "--uses", "a:A14"}, h +
		    "Ending    \tBSQ3\tGIG.BSQ\tempty\n" + piano_bal},
		{{"--uses=p:D1#", "piano"}, h + piano_bal +
		    "PIANO BAL \tU2\tMINE.STY\tuses D11\n"
		    "Piano Solo\tS1\tSONGS.SNG\tuses D11empty\n"},
		// Calls the detail does not show: B12, and a preset style.
		{{"--uses", "B12"}, h + "SWING     \tU5\tMINE.STY\t\n"},
		{{"--uses", "s:P13"}, h +
		    "Ballad    \tA12\tLIVE.ARR\tuses D45\n"},
		{{"--uses", "a:" + std::string(10000, '*')}, h +
		    "Intro     \tBSQ0\tGIG.BSQ\tuses A11, P11\n"
		    "Verse     \tBSQ1\tGIG.BSQ\tuses A22, U1\n"
		    "Ending    \tBSQ3\tGIG.BSQ\tempty\n"},
	};
	for (const auto &c : cases)
		expect_run(dir.path, c.args, c.out);
}

TEST(Uses, BadLabelsAreUsageErrors)
{
	TempDir dir;
	write_examples(dir.path);
	const std::string kind_error = "the kind before \":\" must be program, "
	    "style or arrangement (p, s, a)\n";
	const std::string long_kind(10000, 'k');
	const struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{{"--uses", ""}, "nomsek: --uses \"\": the label is empty\n"},
		{{"--uses="}, "nomsek: --uses \"\": the label is empty\n"},
		{{"--uses", "p:"}, "nomsek: --uses \"p:\": the label is empty\n"},
		{{"--uses", "x:D11"}, "nomsek: --uses \"x:D11\": " + kind_error},
		{{"--uses", ":D11"}, "nomsek: --uses \":D11\": " + kind_error},
		{{"--links", "--uses", "D11", "--uses", "pro:D11"},
		    "nomsek: --uses \"pro:D11\": " + kind_error},
		{{"--uses", long_kind + ":D11"},
		    "nomsek: --uses \"" + long_kind + ":D11\": " + kind_error},
		{{"--uses"}, "nomsek: option --uses needs [KIND:]LABEL\n"},
		{{"-p", "--links", "--uses"},
		    "nomsek: option --uses needs [KIND:]LABEL\n"},
		// Labels that no slot of the kind has.
		{{"--uses", "D99"}, "nomsek: --uses \"D99\": no such slot\n"},
		{{"--uses", "U9"}, "nomsek: --uses \"U9\": no such slot\n"},
		{{"--uses", "A91"}, "nomsek: --uses \"A91\": no such slot\n"},
		{{"--uses", "a:A91"},
		    "nomsek: --uses \"a:A91\": no such slot\n"},
		{{"--uses", "p:D1"}, "nomsek: --uses \"p:D1\": no such slot\n"},
		{{"--uses", "s:Dr*"},
		    "nomsek: --uses \"s:Dr*\": no such slot\n"},
		{{"--uses", "D1[12]"},
		    "nomsek: --uses \"D1[12]\": no such slot\n"},
		{{"--uses", std::string(10000, 'D')}, "nomsek: --uses \"" +
		    std::string(10000, 'D') + "\": no such slot\n"},
		{{"--uses", "D11", "--uses", "D99"},
		    "nomsek: --uses \"D99\": no such slot\n"},
		{{"--links", "piano", "--uses=U9"},
		    "nomsek: --uses \"U9\": no such slot\n"},
		{{"piano", "--uses", "--csv"},
		    "nomsek: --uses \"--csv\": no such slot\n"},
	};
	for (const auto &c : cases)
		expect_run(dir.path, c.args, "", c.err, 2);
}

// --uses, --links and the forms mean the same after the names.
TEST(Uses, LongOptionsAfterTheNames)
{
	TempDir dir;
	write_examples(dir.path);
	const struct {
		std::vector<std::string> before, after;
	} cases[] = {
		{{"--links", "--uses", "p:D11", "piano"},
		    {"--links", "piano", "--uses", "p:D11"}},
		{{"--links", "--uses", "p:D11", "piano"},
		    {"piano", "--uses=p:D11", "--links"}},
		{{"--csv", "--uses", "D11", "--uses", "s:U2", "pi*", "bal"},
		    {"pi*", "--uses", "D11", "bal", "--csv", "--uses", "s:U2"}},
		{{"--json", "--links", "bal"}, {"bal", "--links", "--json"}},
	};
	for (const auto &c : cases) {
		RunResult want = run_nomsek_in(dir.path, c.before);
		ASSERT_EQ(want.status, 0);
		ASSERT_NE(want.out.find("Bal"), std::string::npos);
		expect_run(dir.path, c.after, want.out, want.err);
	}
}

// A stick of places: one whose program set lacks the D57 it calls, one
// whose arrangement uses style D11 and program D11, one with two program
// sets, one without a program set, and one without keyboard files.
std::vector<std::pair<std::string, std::vector<ImageEntry>>>
stick()
{
	std::vector<std::string> lacks(64);
	lacks[0] = "Piano";
	lacks[55] = "D78 Pad";
	std::vector<std::string> first = {"Piano A", "Strings A"};
	std::vector<std::string> second = {"Piano B"};
	second.resize(66);
	second[65] = "Brush Kit";
	return {
	    {"DSKA0000.IMG", {
	        image_file("SET.PCG", program_set_file(lacks)),
	        image_file("USES57.ARR", arrangement_file({{"Uses 57", 48,
	            {d(5, 7), d(1, 1)}}})),
	    }},
	    {"DSKA0001.IMG", {
	        image_file("D11.ARR", arrangement_file({{"Both D11", 56,
	            {d(1, 1)}}})),
	        image_file("ONE.PCG", program_set_file({"One Piano"})),
	    }},
	    {"DSKA0002.IMG", {
	        image_file("A.PCG", program_set_file(first)),
	        image_file("B.PCG", program_set_file(second)),
	        image_file("S.STY", style_file({{"Calls", {d(1, 1), d(1, 2),
	            drum_kit_word(8)}}})),
	    }},
	    {"DSKA0003.IMG", {
	        image_file("ONLY.STY", style_file({{"No Set", {d(1, 1),
	            drum_kit_word(7), program_word('A', 2, 3)}}})),
	        image_file("S.SNG", song_file({{"Tune", {{0, 0}, {64, 0},
	            {129, 0x80}}, true}})),
	    }},
	    {"DSKA0004.IMG", {image_file("README.TXT", Bytes(10, 'x'))}},
	};
}

TEST(Links, PlaceByPlaceOnAStick)
{
	TempDir images, folders;
	for (const auto &[name, entries] : stick()) {
		write_file(images.at(name), fat_image(entries));
		std::filesystem::create_directory(folders.at(name));
		for (const ImageEntry &e : entries)
			write_file(folders.at(name) + "/" + e.name, e.data);
	}
	const std::string s = walk_separator();
	const std::string header = "place,kind,label,state,role,name,"
	    "location,file,file_kind,empty\r\n";
	const std::string a11 = "program     A11  built in                "
	    "            used by ";
	const std::string out =
	    "DSKA0000.IMG:\n" + a11 + "Uses 57 (A11, USES57.ARR)\n"
	    "program     D11  held      Piano       SET.PCG       used by "
	    "Uses 57 (A11, USES57.ARR)\n"
	    "program     D57  missing                             used by "
	    "Uses 57 (A11, USES57.ARR)\n"
	    "program     D78  unused    D78 Pad     SET.PCG\n"
	    "style       U1   missing                             used by "
	    "Uses 57 (A11, USES57.ARR)\n"
	    "arrangement A11  unused    Uses 57     USES57.ARR\n"
	    "\n"
	    "DSKA0001.IMG:\n" + a11 + "Both D11 (A11, D11.ARR)\n"
	    "program     D11  held      One Piano   ONE.PCG       used by "
	    "Both D11 (A11, D11.ARR)\n"
	    "style       D11  built in                            used by "
	    "Both D11 (A11, D11.ARR)\n"
	    "arrangement A11  unused    Both D11    D11.ARR\n"
	    "\n"
	    "DSKA0002.IMG:\n" + a11 + "Calls (U1, S.STY)\n"
	    // Held twice: the callers once, after the last holder.
	    "program     D11  held      Piano A     A.PCG\n"
	    "program     D11  held      Piano B     B.PCG         used by "
	    "Calls (U1, S.STY)\n"
	    "program     D12  held      Strings A   A.PCG         used by "
	    "Calls (U1, S.STY)\n"
	    "program     Dr8  held      Brush Kit   B.PCG         used by "
	    "Calls (U1, S.STY)\n"
	    "style       U1   unused    Calls       S.STY\n"
	    "\n"
	    "DSKA0003.IMG:\n"
	    "program     A11  built in                            used by "
	    "No Set (U1, ONLY.STY), Tune (S0, S.SNG, empty)\n"
	    "program     A23  built in                            used by "
	    "No Set (U1, ONLY.STY)\n"
	    "program     D11  missing                             used by "
	    "No Set (U1, ONLY.STY), Tune (S0, S.SNG, empty)\n"
	    "program     Dr2  built in                            used by "
	    "Tune (S0, S.SNG, empty)\n"
	    "program     Dr7  missing                             used by "
	    "No Set (U1, ONLY.STY), Tune (S0, S.SNG, empty)\n"
	    "style       U1   unused    No Set      ONLY.STY\n";
	expect_run(images.path, {"--links", "-m", "*.IMG/*.*"}, out);
	expect_run(folders.path, {"--links", "-m", "*/*.*"}, out);
	expect_run(images.path, {"--links", "--csv", "-m", "*.IMG/*.*",
	    "--uses", "p:D57", "--uses", "s:D11"},
	    header +
	    "DSKA0000.IMG,program,D57,missing,calls,Uses 57,A11,DSKA0000.IMG" +
	    s + "USES57.ARR,arrangement,false\r\n"
	    "DSKA0001.IMG,style,D11,built in,calls,Both D11,A11,DSKA0001.IMG" +
	    s + "D11.ARR,arrangement,false\r\n");
	// Two holders and a caller: a row each, and none for the product.
	const std::string two = "DSKA0002.IMG,program,D11,held,";
	expect_run(images.path, {"--links", "--csv", "-m", "DSKA0002.IMG",
	    "--uses", "p:D11"}, header +
	    two + "holds,Piano A,D11,DSKA0002.IMG" + s + "A.PCG,program set,"
	    "false\r\n" +
	    two + "holds,Piano B,D11,DSKA0002.IMG" + s + "B.PCG,program set,"
	    "false\r\n" +
	    two + "calls,Calls,U1,DSKA0002.IMG" + s + "S.STY,style,false\r\n");
	// A name pattern chooses among the holders; the callers stay.
	expect_run(images.path, {"--links", "-m", "DSKA0002.IMG", "--uses",
	    "p:D11", "piano b"}, "DSKA0002.IMG:\n"
	    "program     D11  held      Piano B     B.PCG         used by "
	    "Calls (U1, S.STY)\n");
	expect_run(images.path, {"--links", "-m", "DSKA0002.IMG", "--uses",
	    "p:D11", "piano a"}, "DSKA0002.IMG:\n"
	    "program     D11  held      Piano A     A.PCG         used by "
	    "Calls (U1, S.STY)\n");
	expect_run(images.path, {"--links", "-m", "DSKA0004.IMG"},
	    "No KORG files found\n");
}

// A place of five files: a program set, a style, an arrangement and a
// backing sequence that call each other, the style calling D16 too.
std::vector<ImageEntry>
linked_files()
{
	return {
	    image_file("BEAT.STY", style_file({{"Beat", {d(1, 1), d(1, 6)}}})),
	    image_file("GIG.BSQ", backing_sequence_file({{"Intro", 0, 48}})),
	    image_file("PROG.PCG", program_set_file({"Piano", "Strings",
	        "Brass", "Organ", "Flute", "Choir"})),
	    image_file("README.TXT", Bytes(10, 'x')),
	    image_file("TUNE.ARR", arrangement_file({{"Tune", 48, {d(1, 1),
	        d(1, 2), d(1, 3), d(1, 4), d(1, 5)}}})),
	};
}

// The places that hold linked_files, as masks name them: a folder, a disk
// image, a partition, and on POSIX, where zip is, an archive.  A place's
// name is its mask's folder part.
std::vector<std::string>
linked_places(const TempDir &dir)
{
	std::vector<ImageEntry> files = linked_files();
	std::filesystem::create_directory(dir.at("sets"));
	for (const ImageEntry &e : files)
		dir.write("sets/" + e.name, e.data);
	write_file(dir.at("DSKA0000.IMG"), fat_image(files));
	Bytes disk(64 * 512);
	Bytes volume = fat_image(files);
	disk.insert(disk.end(), volume.begin(), volume.end());
	put_mbr_entry(disk, 0, 0, 0x01, 64, 2880);
	write_file(dir.at("HD.IMG"), disk);
	std::vector<std::string> places = {"sets", "DSKA0000.IMG", "HD.IMG/p1"};
#ifndef _WIN32
	if (run_in(dir.at("sets"), "zip -q ../sets.zip *"))
		places.push_back("sets.zip");
#endif
	return places;
}

// The holders and callers of a thing are every file's of its place, the
// file part of the mask choosing only which things are shown: those that
// the chosen files' entries hold or call.  In a folder, an image, a
// partition and an archive alike.
TEST(Links, HoldersAndCallersComeFromEveryFileOfThePlace)
{
	TempDir dir;
	const std::vector<std::string> places = linked_places(dir);
	EXPECT_EQ(places.size(), 4u) << "zip missing: no archive searched";
	const std::string used = "      used by ";
	const std::string d11 = "program     D11  held      Piano       "
	    "PROG.PCG" + used + "Beat (U1, BEAT.STY), Tune (A11, TUNE.ARR)\n";
	auto d1 = [&used](int n, const char *name) {
		std::string line = "program     D1" + std::to_string(n) +
		    "  held      " + name;
		line.append(12 - std::strlen(name), ' ');
		return line + "PROG.PCG" + used + "Tune (A11, TUNE.ARR)\n";
	};
	const std::string d12_15 = d1(2, "Strings") + d1(3, "Brass") +
	    d1(4, "Organ") + d1(5, "Flute");
	const std::string d16 = "program     D16  held      Choir       "
	    "PROG.PCG" + used + "Beat (U1, BEAT.STY)\n";
	const std::string u1 = "style       U1   held      Beat        "
	    "BEAT.STY" + used + "Intro (BSQ0, GIG.BSQ), Tune (A11, TUNE.ARR)\n";
	const std::string a11 = "arrangement A11  held      Tune        "
	    "TUNE.ARR" + used + "Intro (BSQ0, GIG.BSQ)\n";
	// The program words the style and the arrangement leave blank.
	const std::string pa11 = "program     A11  built in                "
	    "            used by Beat (U1, BEAT.STY), Tune (A11, TUNE.ARR)\n";
	for (const std::string &place : places) {
		const std::string head = place + ":\n";
		const struct {
			std::vector<std::string> args;
			std::string out;
		} cases[] = {
			// The whole place, as before.
			{{"-m", place + "/*.*"}, head + pa11 + d11 + d12_15 +
			    d16 + u1 + a11},
			// What the arrangement holds and calls, held and
			// called as in the whole place: all but D16.
			{{"-m", place + "/*.ARR"}, head + pa11 + d11 + d12_15 +
			    u1 + a11},
			{{"-m", place + "/TUNE.ARR", "--uses", "p:D1#"},
			    head + d11 + d12_15},
			{{"-m", place + "/*.PCG"}, head + d11 + d12_15 + d16},
			{{"-m", place + "/*.BSQ"}, head + u1 + a11},
			{{"-m", place + "/*.STY"}, head + pa11 + d11 + d16 +
			    u1},
			// Name patterns choose by the holders' names, in
			// whichever file they are.
			{{"-m", place + "/*.ARR", "piano", "beat"},
			    head + d11 + u1},
			{{"-m", place + "/*.BSQ", "--uses", "p:*"},
			    "No matching names found\n"},
			{{"-m", place + "/*.SNG"}, "No KORG files found\n"},
		};
		for (const auto &c : cases) {
			std::vector<std::string> args = {"--links"};
			args.insert(args.end(), c.args.begin(), c.args.end());
			expect_run(dir.path, args, c.out);
		}
	}
	// The data forms name every file of a holder or caller as the walk
	// found it.
	expect_run(dir.path, {"--links", "--csv", "-m", "sets/*.ARR",
	    "--uses", "p:D11"}, "place,kind,label,state,role,name,"
	    "location,file,file_kind,empty\r\n"
	    "sets,program,D11,held,holds,Piano,D11,sets/PROG.PCG,program set,"
	    "false\r\n"
	    "sets,program,D11,held,calls,Beat,U1,sets/BEAT.STY,style,"
	    "false\r\n"
	    "sets,program,D11,held,calls,Tune,A11,sets/TUNE.ARR,arrangement,"
	    "false\r\n");
	const std::string u1_json = "{\"place\":\"DSKA0000.IMG\","
	    "\"kind\":\"style\",\"label\":\"U1\",\"state\":\"held\",";
	expect_run(dir.path, {"--links", "--json", "-m", "DSKA0000.IMG/*.BSQ",
	    "--uses", "s:U1"},
	    u1_json + "\"role\":\"holds\",\"name\":\"Beat\",\"location\":\"U1\","
	    "\"file\":\"DSKA0000.IMG/BEAT.STY\",\"file_kind\":\"style\","
	    "\"empty\":false}\n" +
	    u1_json + "\"role\":\"calls\",\"name\":\"Intro\","
	    "\"location\":\"BSQ0\",\"file\":\"DSKA0000.IMG/GIG.BSQ\","
	    "\"file_kind\":\"backing sequence\",\"empty\":false}\n" +
	    u1_json + "\"role\":\"calls\",\"name\":\"Tune\",\"location\":\"A11\","
	    "\"file\":\"DSKA0000.IMG/TUNE.ARR\",\"file_kind\":\"arrangement\","
	    "\"empty\":false}\n");
}

// A folder of many files, whose files are read on several threads: the
// files left out hold, call and say their trouble as with one thread.
TEST(Links, FilesLeftOutTheSameOnAnyNumberOfThreads)
{
	Bytes cut = style_cut_in_its_calls("Cut");
	TempDir dir;
	std::filesystem::create_directory(dir.at("many"));
	for (int i = 10; i < 40; i++)
		dir.write("many/P" + std::to_string(i) + ".PCG",
		    program_set_file({"Piano " + std::to_string(i)}));
	dir.write("many/CUT.STY", cut);
	dir.write("many/S.STY", style_file({{"Beat", {d(1, 1)}}}));
	dir.write("many/T.ARR", arrangement_file({{"Tune", 48, {d(1, 2)}}}));
	dir.write("many/Z.BSQ", backing_sequence_file({{"Intro", 0, 48}}));
	const std::string told = "nomsek: many/CUT.STY: damaged: Cut (U1) is "
	    "cut short, its calls are not known\n";
	for (const char *mask : {"many/*.ARR", "many/*.PCG", "many/*.BSQ"})
		for (const char *form : {"--links", "--csv", "--html"}) {
			std::vector<std::string> args = {"--links", form, "-m",
			    mask};
			if (std::string(form) == "--links")
				args.erase(args.begin());
			args.insert(args.begin(), {"--jobs", "1"});
			RunResult one = run_nomsek_in(dir.path, args);
			args[1] = "4";
			RunResult four = run_nomsek_in(dir.path, args);
			EXPECT_EQ(four.out, one.out) << mask << form;
			EXPECT_EQ(four.err, one.err) << mask << form;
			EXPECT_EQ(four.status, one.status) << mask << form;
			// The cut style calls programs: told where they show.
			bool programs = std::string(mask) != "many/*.BSQ";
			EXPECT_EQ(one.err, programs ? told : "") << mask << form;
			EXPECT_EQ(one.status, programs ? 2 : 0) << mask << form;
		}
	// The arrangement calls D12 alone of the programs.
	RunResult r = run_nomsek_in(dir.path, {"--links", "-m", "many/*.ARR",
	    "--uses", "p:D11"});
	EXPECT_EQ(r.out, "No matching names found\n");
	r = run_nomsek_in(dir.path, {"--links", "-m", "many/*.ARR", "--uses",
	    "s:U1"});
	EXPECT_EQ(r.out, "many:\n"
	    "style       U1   held      Cut         CUT.STY\n"
	    "style       U1   held      Beat        S.STY         used by "
	    "Tune (A11, T.ARR), Intro (BSQ0, Z.BSQ)\n");
	r = run_nomsek_in(dir.path, {"--links", "-m", "many/*.ARR", "--uses",
	    "p:D12"});
	EXPECT_EQ(r.out, "many:\nprogram     D12  missing                  "
	    "           used by Tune (A11, T.ARR)\n");
	r = run_nomsek_in(dir.path, {"--links", "--csv", "-m", "many/*.STY",
	    "--uses", "p:D11"});
	EXPECT_EQ(count_lines(r.out), 1u + 30u + 2u) << r.out;
}

// A file the mask did not choose whose calls are cut short is told of
// where it changes what is shown, a thing of a kind it could call, and
// then the run ends with status 2; elsewhere it says nothing.
TEST(Links, CutCallsOfFilesLeftOutAreToldWhereTheyMatter)
{
	Bytes cut = style_cut_in_its_calls("Cut");
	TempDir dir;
	dir.write("CUT.STY", cut);
	dir.write("G.BSQ", backing_sequence_file({{"Intro", 0, 48}}));
	dir.write("P.PCG", program_set_file({"One", "Two"}));
	const std::string told = "nomsek: CUT.STY: damaged: Cut (U1) is cut "
	    "short, its calls are not known\n";
	// Its first call word is there: D11 is called, D12 may be.
	expect_run(dir.path, {"--links", "-m", "*.PCG"}, ".:\n"
	    "program     D11  held      One         P.PCG         used by "
	    "Cut (U1, CUT.STY)\n"
	    "program     D12  not known Two         P.PCG\n", told, 2);
	expect_run(dir.path, {"--links", "-m", "*.BSQ"}, ".:\n"
	    "style       U1   held      Cut         CUT.STY       used by "
	    "Intro (BSQ0, G.BSQ)\n"
	    "arrangement A11  missing                             used by "
	    "Intro (BSQ0, G.BSQ)\n");
	RunResult page = run_nomsek_in(dir.path, {"--html", "-m", "*.PCG"});
	EXPECT_EQ(page.err, told);
	EXPECT_EQ(page.status, 2);
	EXPECT_NE(page.out.find("[0,\"One\",\"D11\",\"\",[1],0],\n"
	    "[0,\"Two\",\"D12\",\"\",[-1],0]"), std::string::npos);
	EXPECT_NE(page.out.find("\"trouble\":true"), std::string::npos);
	page = run_nomsek_in(dir.path, {"--html", "-m", "*.BSQ"});
	EXPECT_EQ(page.err, "");
	EXPECT_EQ(page.status, 0);
	EXPECT_NE(page.out.find("\"trouble\":false"), std::string::npos);
}

// A style cut inside its six program words is told of, and no program
// of its place is said to be unused; one cut after them calls all six,
// and the things it does not call are unused.  The same inside an image.
TEST(Links, CutStylesAreNeverSaidToLeaveThingsUnused)
{
	std::vector<StyleEntry> styles = {{"Cut", {d(1, 1), d(1, 2), d(1, 3),
	    d(1, 4), d(1, 5), d(2, 1)}}};
	Bytes style = style_file(styles);
	size_t block = style_block_at(styles, 0);
	Bytes set = program_set_file({"One", "Two", "Three", "Four", "Five",
	    "Six", "Seven", "Eight", "Nine", "Ten"});
	const char *inside_lines =
	    "program     D11  held      One         P.PCG         used by Cut (U1, S.STY)\n"
	    "program     D12  held      Two         P.PCG         used by Cut (U1, S.STY)\n"
	    "program     D13  not known Three       P.PCG\n";
	const char *after_lines =
	    "program     D11  held      One         P.PCG         used by Cut (U1, S.STY)\n"
	    "program     D12  held      Two         P.PCG         used by Cut (U1, S.STY)\n"
	    "program     D13  held      Three       P.PCG         used by Cut (U1, S.STY)\n";
	const struct {
		size_t length;
		const char *lines;
		bool told;
		const char *csv_state;  // of D22, which none calls
	} cases[] = {
		{block + 44, inside_lines, true, "not known"},
		{block + 60, after_lines, false, "unused"},
	};
	for (const auto &c : cases) {
		Bytes cut(style.begin(), style.begin() +
		    static_cast<long>(c.length));
		TempDir dir, image;
		dir.write("S.STY", cut);
		dir.write("P.PCG", set);
		write_file(image.at("DISK.IMG"), fat_image({
		    image_file("S.STY", cut), image_file("P.PCG", set)}));
		for (bool in_image : {false, true}) {
			std::string place = in_image ? "DISK.IMG" : ".";
			// The walk joins the names inside an image searched whole
			// with its separator.
			std::string file = in_image ? "DISK.IMG" +
			    walk_separator() + "S.STY" : "S.STY";
			std::string err = c.told ? "nomsek: " + file +
			    ": damaged: Cut (U1) is cut short, its calls are "
			    "not known\n" : "";
			const std::string &at = in_image ? image.path : dir.path;
			std::vector<std::string> mask;
			if (in_image)
				mask = {"-m", "DISK.IMG"};
			auto with = [&mask](std::vector<std::string> args) {
				args.insert(args.end(), mask.begin(), mask.end());
				return args;
			};
			expect_run(at, with({"--links", "--uses", "p:D11",
			    "--uses", "p:D12", "--uses", "p:D13"}), place + ":\n" + c.lines, err,
			    c.told ? 2 : 0);
			expect_run(at, with({"--links", "--csv", "--uses",
			    "p:D22"}), "place,kind,label,state,role,name,"
			    "location,file,file_kind,empty\r\n" + place +
			    ",program,D22," + c.csv_state + ",holds,Ten,D22," +
			    (in_image ? "DISK.IMG" + walk_separator() + "P.PCG" :
			    "P.PCG") +
			    ",program set,false\r\n", err, c.told ? 2 : 0);
			// The listing shows the cut style as it always did:
			// with no detail.
			expect_run(at, with({"Cut"}), std::string(
			    "Name      \tLoc\tFilename\n--------  \t---\t"
			    "--------\nCut       \tU1\t") + file + "\t\n", err,
			    c.told ? 2 : 0);
		}
	}
}

// A slot whose name begins with "*" holds its program all the same.
TEST(Links, NamesBeginningWithStarsHoldTheirSlots)
{
	TempDir dir;
	dir.write("STAR.PCG", program_set_file({"*Tubular"}));
	dir.write("U.STY", style_file({{"Bells", {d(1, 1)}}}));
	const std::string held = ".:\nprogram     D11  held      *Tubular    "
	    "STAR.PCG      used by Bells (U1, U.STY)\n";
	expect_run(dir.path, {"--links", "--uses", "p:D11"}, held);
	expect_run(dir.path, {"--links", "Tub"}, held);
	// The listing's default pattern passes over it, as the matcher does.
	expect_run(dir.path, {"-m", "*.PCG"}, "No matching names found\n");
}

// The commands of the README's section on --uses and --links, run in the
// examples' folder: their output is what the README shows.
TEST(Links, TheReadmeShowsRealOutput)
{
	TempDir dir;
	write_examples(dir.path);
	EXPECT_GE(run_readme_nomsek("## Which entries use a program?", dir.path),
	    4);
}

// The README's message of a style cut inside its calls is nomsek's, and
// it names the state that then takes the place of unused.
TEST(Links, TheReadmeTellsOfCutCalls)
{
	Bytes cut = style_cut_in_its_calls("Cut Beat");
	TempDir dir;
	dir.write("CUT.STY", cut);
	dir.write("P.PCG", program_set_file({"One", "Two"}));
	RunResult r = run_nomsek_in(dir.path, {"--links"});
	EXPECT_EQ(r.status, 2);
	std::ifstream file(NOMSEK_SOURCE_DIR "/README.md");
	std::string readme, word;
	while (file >> word)  // its words, one space between them
		readme += word + " ";
	std::string said = r.err.substr(0, r.err.find('\n'));
	EXPECT_NE(readme.find("`" + said + "`"), std::string::npos) << said;
	EXPECT_NE(r.out.find("D12  not known Two"), std::string::npos)
	    << r.out;
	EXPECT_NE(readme.find("- `not known`: a file holds it"),
	    std::string::npos);
}

}  // namespace
