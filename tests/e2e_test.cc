/*
 * End to end: the command line and the directory scan, run through the
 * built binary and compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/fixture.h"
#include "tests/harness.h"

namespace {

// The short help, which the -h family prints to standard output with status 1. --help prints the
// longer text below with status 0.
const char usage[] =
    "nomsek searches names in korg files\n"
    "usage: nomsek [-h] [-p] [-m filemask] name ...\n"
    "-h or -?\t\tshow this usage information\n"
    "-p\t\tpause screen after each page\n"
    "-m filemask\tsearch only in files matching filemask (default: *.*)\n"
    "name can contain wildcards (*,?)\n";

const std::string long_usage = std::string(usage) +
    "--csv\t\twrite the entries as CSV, with a header row\n"
    "--json\t\twrite the entries as JSON, one object a line\n"
    "--html\t\twrite the entries as one HTML page\n"
    "--help\t\tshow this usage information\n"
    "--version\tshow the version of nomsek\n"
    "--uses [KIND:]LABEL\tlist only the entries that call such a program, "
    "style or arrangement\n"
    "--links\t\tlist what each place's entries call and hold, and who "
    "calls it\n"
    "--jobs N\tread and search with N threads (default: the cores, at most "
    "8)\n";
// Joined as adjacent literals, so NOMSEK_VERSION must be defined as a quoted string.
const char version[] = "nomsek " NOMSEK_VERSION "\n";

// The two messages differ in what was met: no_files when no file counted as a KORG file, no_names
// when at least one counted but no entry was listed. Neither changes the status, and both move to
// standard error under --csv and --json.
const char no_files[] = "No KORG files found\n";
const char no_names[] = "No matching names found\n";
// A complaint on standard error that does not stop the run: the search goes on with the default
// mask and ends with status 0.
const char mask_message[] =
    "option -m needs a filemask parameter (default: *.*)\n";

// For words beginning with "--", which end the run with status 2. A wrong single-letter option is
// reported as "invalid option" instead, and the run continues.
std::string
unknown(const std::string &option)
{
	return "nomsek: unknown option " + option +
	    " (nomsek --help lists the options)\n";
}

const char both_forms[] = "nomsek: --csv and --json cannot be used together\n";

struct CommandCase {
	std::vector<std::string> args;
	// The tables fill these by position, standard output before standard error. Swapping the two
	// would still compile.
	std::string out, err;
	int status;
};

// Compares both streams and the status exactly. EXPECT lets the remaining rows of a table run
// after a failure, and the quoted command line in the message, such as nomsek '-m' '*.STY', tells
// which row failed.
void
expect_run(const std::string &dir, const CommandCase &c)
{
	RunResult r = run_nomsek_in(dir, c.args);
	std::string line;
	for (const auto &a : c.args)
		line += " '" + a + "'";
	EXPECT_EQ(r.out, c.out) << "nomsek" << line;
	EXPECT_EQ(r.err, c.err) << "nomsek" << line;
	EXPECT_EQ(r.status, c.status) << "nomsek" << line;
}

TEST(CommandLine, OptionsAndMessages)
{
	// The folder stays empty, so no_files in a row shows that the options were read to the end and
	// the search was started.
	TempDir dir;
	const CommandCase cases[] = {
		{{}, no_files, "", 0},
		{{"-h"}, usage, "", 1},
		{{"-H"}, usage, "", 1},
		{{"-help"}, usage, "", 1},
		{{"/hx"}, usage, "", 1},
		{{"-?"}, usage, "", 1},
		{{"/?"}, usage, "", 1},
		{{"-x", "-h"}, usage, "invalid option -x\n", 1},
		{{"-h", "-x"}, usage, "", 1},  // later options are not read
		{{"-p", "-h"}, usage, "", 1},
		{{"-?x"}, no_files, "invalid option -?x\n", 0},
		{{"-"}, no_files, "invalid option -\n", 0},
		{{"/"}, no_files, "invalid option /\n", 0},
		{{"-x", "/Y", "-p"}, no_files,
		    "invalid option -x\ninvalid option /Y\n", 0},
		{{"-m"}, no_files, mask_message, 0},
		{{"-p", "-m"}, no_files, mask_message, 0},
		{{"-p"}, no_files, "", 0},
		{{"-pause", "-P"}, no_files, "", 0},
		// The mask is "-h", which names nothing.
		{{"-m", "-h"}, no_files,
		    "nomsek: cannot open -h: No such file or directory\n", 2},
		{{"-mask", "*.STY", "-file", "*.*"}, no_files, "", 0},
		{{"NAME", "-p", "-h"}, no_files, "", 0},  // all patterns
		{{"", "-x"}, no_files, "", 0},
		{{"--help"}, long_usage, "", 0},
		{{"--help", "-x"}, long_usage, "", 0},
		{{"-x", "--help"}, long_usage, "invalid option -x\n", 0},
		{{"--version"}, version, "", 0},
		{{"-p", "--version", "--help"}, version, "", 0},
		{{"--helpx"}, "", unknown("--helpx"), 2},
		{{"--", "--Version"}, "", unknown("--"), 2},
		{{"-m", "--help"}, no_files, "nomsek: cannot open --help: No "
		    "such file or directory\n", 2},  // the mask is "--help"
		// The long options are taken after the names too.
		{{"NAME", "--help"}, long_usage, "", 0},
		{{"NAME", "-p", "--version"}, version, "", 0},
		{{"NAME", "--uses"}, "",
		    "nomsek: option --uses needs [KIND:]LABEL\n", 2},
	};
	for (const auto &c : cases)
		expect_run(dir.path, c);
}

// The text is repeated as typed, without being turned into a number: an empty value shows as ""
// and a value too long for 64 bits keeps all its digits.
std::string
bad_jobs(const std::string &text)
{
	return "nomsek: --jobs \"" + text + "\": not a number from 1 to 64\n";
}

TEST(CommandLine, LongOptionsAreStrict)
{
	// A word beginning with "--" that is no long option stops the run
	// before anything is searched; the single-letter rules stay.
	TempDir dir;
	// One name that can be found, so each row shows whether the search ran: the entry appears if
	// it did, and standard output stays empty if the options stopped it.
	dir.write("P.PCG", program_set_file({"PIANO"}));
	// The name is padded to ten bytes, then come the location, the file and an empty last column,
	// which leaves a tab before the line end.
	const std::string found = std::string(listing_heading) +
	    "PIANO     \tD11\tP.PCG\t\n";
	// Words are judged in order. --help before --jso wins, since reading ends there, but --csv
	// with --json fails before a later --help is reached. After the first name an unknown word
	// such as --jso becomes a pattern, while the known long options still count as options.
	const CommandCase cases[] = {
		{{"--jso"}, "", unknown("--jso"), 2},
		{{"--mask", "P.PCG"}, "", unknown("--mask"), 2},
		{{"--"}, "", unknown("--"), 2},
		{{"--", "PIANO"}, "", unknown("--"), 2},
		{{"--CSV"}, "", unknown("--CSV"), 2},
		{{"-p", "--jso", "--help"}, "", unknown("--jso"), 2},
		{{"-x", "--jso"}, "", "invalid option -x\n" + unknown("--jso"), 2},
		{{"--help", "--jso"}, long_usage, "", 0},
		{{"--csv", "--json"}, "", both_forms, 2},
		{{"--json", "-p", "--csv", "PIANO"}, "", both_forms, 2},
		{{"--csv", "--json", "--help"}, "", both_forms, 2},
		{{"--json", "--json", "NOTHERE"}, "", no_names, 0},
		{{"PIANO", "--jso"}, found, "", 0},  // a pattern
		{{"PIANO", "--"}, found, "", 0},
		{{"PIANO", "--csv", "-p", "--json"}, "", both_forms, 2},
		{{"PIANO", "--csv"}, "name,location,file,kind,detail,style,"
		    "arrangement,programs\r\nPIANO,D11,P.PCG,program set,,,,"
		    "\r\n", "", 0},
		// The mask, which names nothing.
		{{"-m", "--jso"}, no_files, "nomsek: cannot open --jso: No such "
		    "file or directory\n", 2},
		{{"/--jso"}, found, "invalid option /--jso\n", 0},
		// The number of threads: whole numbers from 1 to 64, taken
		// after the names too; the output is the same.
		{{"--jobs", "1", "PIANO"}, found, "", 0},
		{{"--jobs=64", "PIANO"}, found, "", 0},
		{{"PIANO", "--jobs", "3"}, found, "", 0},
		{{"--jobs"}, "", "nomsek: option --jobs needs a number\n", 2},
		{{"--jobs", "0"}, "", bad_jobs("0"), 2},
		{{"--jobs", "65"}, "", bad_jobs("65"), 2},
		{{"--jobs=", "PIANO"}, "", bad_jobs(""), 2},
		{{"--jobs", "-1"}, "", bad_jobs("-1"), 2},
		{{"--jobs", "2x"}, "", bad_jobs("2x"), 2},
		{{"--jobs", "99999999999999999999"}, "",
		    bad_jobs("99999999999999999999"), 2},
		{{"-", "PIANO"}, found, "invalid option -\n", 0},
	};
	for (const auto &c : cases)
		expect_run(dir.path, c);
}

TEST(CommandLine, OptionsAfterAPatternArePatterns)
{
	TempDir dir;
	dir.write("P.PCG", program_set_file({"X-P", "PIANO", "-PIANO"}));
	// The first letter decides, so "-hx" is the same as "-h", and the -p after it is not read.
	expect_run(dir.path, {{"-h" + std::string("x"), "-p"}, usage, "", 1});
	// After NAME, "-p" is a pattern and ignores case: it is found inside "X-P" and "-PIANO" but
	// not in "PIANO", hence D11 and D13 without D12. Taken as an option it would leave NAME alone,
	// which finds nothing.
	expect_run(dir.path, {{"NAME", "-p"},
	    std::string(listing_heading) +
	    "X-P       \tD11\tP.PCG\t\n"
	    "-PIANO    \tD13\tP.PCG\t\n", "", 0});
}

TEST(CommandLine, MaskOptionTakesTheLastValue)
{
	// Both files hold a name, so a run that kept the first mask or joined the two would list
	// ALPHA.
	TempDir dir;
	dir.write("A.PCG", program_set_file({"ALPHA"}));
	dir.write("B.PCG", program_set_file({"BETA"}));
	expect_run(dir.path, {{"-m", "A.PCG", "-m", "B.PCG"},
	    std::string(listing_heading) + "BETA      \tD11\tB.PCG\t\n",
	    "", 0});
}

// A program set holding one name, to see whether a file is searched.
Bytes
one_name()
{
	return program_set_file({"FOUND"});
}

// The path must be given as the program prints it: the part typed in the mask unchanged, then the
// names it found itself.
std::string
found_in(const std::string &path)
{
	return std::string(listing_heading) + "FOUND     \tD11\t" + path +
	    "\t\n";
}

// Names hold the keyboard's bytes, 0x80-0xFF standing for the characters
// of the same number; a command line brings UTF-8.
void
write_accented_names(const TempDir &dir)
{
	// The names lie at D11 to D15 in this order. The first has é as the single byte E9, the fourth
	// has the two bytes C3 A9, and the third has a plain e, so a listing shows which reading of a
	// pattern was used.
	dir.write("ACC.PCG", program_set_file({"Caf\xE9 Pno", "STR\xC6KE",
	    "cafe", "Caf\xC3\xA9", "5\xE2\x82\xAC"}));
}

const char cafe_pno[] = "Caf\xE9 Pno  \tD11\tACC.PCG\t\n";

// A pattern in UTF-8 whose characters are all below U+0100 is matched as
// their bytes, in every form of output; case is ignored for ASCII only.
TEST(Patterns, TypedInUtf8FindTheNamesBytes)
{
	TempDir dir;
	write_accented_names(dir);
	const std::string heading = listing_heading;
	// The typed é, C3 A9, becomes the byte E9 and finds D11 but not D14, which holds C3 A9 itself.
	// É becomes C9, which does not fit E9, as case is folded for ASCII alone. One character above
	// U+00FF keeps the whole pattern as typed, so é followed by € looks for five bytes that no
	// name has. The row with two patterns expects D13 before D11: within the file, entries follow
	// the order of the patterns.
	const CommandCase cases[] = {
		{{"caf\xC3\xA9"}, heading + cafe_pno, "", 0},
		{{"CAF\xC3\x89"}, no_names, "", 0},
		{{"Caf\xC3\x89"}, no_names, "", 0},
		{{"str\xC3\x86*"}, heading + "STR\xC6KE    \tD12\tACC.PCG\t\n", "",
		    0},
		{{"?\xC3\xA9 "}, heading + cafe_pno, "", 0},
		{{"cafe", "caf\xC3\xA9"}, heading + "cafe      \tD13\tACC.PCG\t\n" +
		    cafe_pno, "", 0},
		// The UTF-8 of the characters the page shows for the bytes
		// C3 A9 ("Ã©") finds them.
		{{"f\xC3\x83\xC2\xA9"}, heading + "Caf\xC3\xA9     \tD14\tACC.PCG\t\n",
		    "", 0},
		// A character above U+00FF: the pattern is its bytes.
		{{"\xE2\x82\xAC"}, heading + "5\xE2\x82\xAC      \tD15\tACC.PCG\t\n",
		    "", 0},
		{{"\xC3\xA9\xE2\x82\xAC"}, no_names, "", 0},
		{{"--csv", "caf\xC3\xA9"}, "name,location,file,kind,detail,style,"
		    "arrangement,programs\r\nCaf\xC3\xA9 Pno,D11,ACC.PCG,"
		    "program set,,,,\r\n", "", 0},
		{{"--json", "caf\xC3\xA9"}, "{\"name\":\"Caf\xC3\xA9 Pno\","
		    "\"location\":\"D11\",\"file\":\"ACC.PCG\",\"kind\":"
		    "\"program set\",\"detail\":\"\",\"uses\":[],\"empty\":false,"
		    "\"style\":null,\"arrangement\":null,\"programs\":[]}\n", "",
		    0},
		{{"--json", "CAF\xC3\x89"}, "", no_names, 0},
		// A --uses label is read the same way; a message shows it
		// as typed.
		{{"--uses", "\xC3\xA9:D11"}, "", "nomsek: --uses \"\xC3\xA9:D11\": "
		    "the kind before \":\" must be program, style or arrangement "
		    "(p, s, a)\n",
		    2},
	};
	for (const CommandCase &c : cases)
		expect_run(dir.path, c);
}

// The page's header shows a pattern as typed, and holds the entries that
// the pattern finds.
TEST(Patterns, PageTakesPatternsTypedInUtf8)
{
	TempDir dir;
	write_accented_names(dir);
	RunResult r = run_nomsek_in(dir.path, {"--html", "caf\xC3\xA9"});
	EXPECT_EQ(r.status, 0);
	// The header repeats the pattern in UTF-8, while the name checked next was stored with the
	// byte E9 and must have been converted for the page.
	EXPECT_NE(r.out.find("Names fitting <code>caf\xC3\xA9</code>."),
	    std::string::npos);
	EXPECT_NE(r.out.find("\"Caf\xC3\xA9 Pno\""), std::string::npos);
	// The search covers the whole page, so "STR" in its fixed text or script would fail this too,
	// not just the entry "STR\xC6KE".
	EXPECT_EQ(r.out.find("STR"), std::string::npos);
	r = run_nomsek_in(dir.path, {"--html", "CAF\xC3\x89"});
	EXPECT_EQ(r.out.find("Caf\xC3\xA9 Pno"), std::string::npos);
}

// A pattern that is not UTF-8 is matched as its bytes (a Windows command
// line is always UTF-8).
TEST(Patterns, NotUtf8MatchedAsBytes)
{
	TempDir dir;
	write_accented_names(dir);
	// E9 announces a three-byte sequence that never comes, so the pattern is not UTF-8 and is
	// compared as it stands.
	expect_run(dir.path, {{"caf\xE9"}, std::string(listing_heading) +
	    cafe_pno, "", 0});
	// C3 without its second byte is compared as a byte and finds D14, where "Caf" is followed by
	// C3. The next pattern likewise has two of the three bytes of €.
	expect_run(dir.path, {{"caf\xC3"}, std::string(listing_heading) +
	    "Caf\xC3\xA9     \tD14\tACC.PCG\t\n", "", 0});
	expect_run(dir.path, {{"\xE2\x82"}, std::string(listing_heading) +
	    "5\xE2\x82\xAC      \tD15\tACC.PCG\t\n", "", 0});
}

TEST(Scan, KindsByTheLastExtension)
{
	// All five files have the same good content, so the name alone decides. The last extension
	// counts in either case: A.B.PCG and x.pcg are listed, while C.PCG.TXT, the name without an
	// extension and the one ending in a dot are not.
	TempDir dir;
	dir.write("x.pcg", one_name());
	dir.write("A.B.PCG", one_name());
	dir.write("C.PCG.TXT", one_name());
	dir.write("KORG", one_name());
	dir.write("NOEXT.", one_name());
	expect_run(dir.path, {{}, std::string(listing_heading) +
	    "FOUND     \tD11\tA.B.PCG\t\n"
	    "FOUND     \tD11\tx.pcg\t\n", "", 0});
}

TEST(Scan, FileNamedKorgIsNeverOpened)
{
	TempDir dir;
	// The content is a good program set. no_files, not no_names, shows that the file was not even
	// counted.
	dir.write("KORG", one_name());
	expect_run(dir.path, {{}, no_files, "", 0});
}

TEST(Scan, MagicIsCaseSensitiveAndNeedsFiveBytes)
{
	TempDir dir;
	Bytes lower = one_name();
	// One letter in the wrong case is enough for the file not to count.
	lower[0] = 'k';
	dir.write("L.PCG", lower);
	dir.write("SHORT.PCG", Bytes{'K', 'O', 'R', 'G'});
	dir.write("EMPTY.STY", Bytes{});
	expect_run(dir.path, {{}, no_files, "", 0});
	// Five bytes beginning with KORG make the file count although it holds no names, so the
	// message changes from no_files to no_names. The four bytes of SHORT.PCG were not enough.
	dir.write("FIVE.PCG", Bytes{'K', 'O', 'R', 'G', '9'});
	expect_run(dir.path, {{}, no_names, "", 0});
}

TEST(Scan, SmallBackingSequenceAndSongFilesCountUnopened)
{
	// The limits are 2309 bytes for a backing sequence and 3719 for a song. Below them a file
	// counts whatever it holds; from the limit on its magic is looked at, and a file full of "x"
	// fails. Hence no_names on one side and no_files on the other.
	const struct {
		const char *name;
		size_t size;
		const char *out;
	} cases[] = {
		{"Y.bsq", 2308, no_names}, {"Y.bsq", 2309, no_files},
		{"Y.SNG", 3718, no_names}, {"Y.SNG", 3719, no_files},
		{"Y.BSQ", 0, no_names},
	};
	for (const auto &c : cases) {
		// A new folder for each row: a small file left from an earlier row would count and turn
		// no_files into no_names.
		TempDir dir;
		dir.write(c.name, Bytes(c.size, 'x'));
		expect_run(dir.path, {{}, c.out, "", 0});
		// Through a link the size comes from asking about the entry,
		// not from the first read: the same limit holds.
		TempDir linked;
		linked.write("DATA", Bytes(c.size, 'x'));
		ASSERT_EQ(symlink("DATA", linked.at(c.name).c_str()), 0);
		expect_run(linked.path, {{}, c.out, "", 0});
	}
	// Unopened means unreadable files count as well.
	TempDir dir;
	dir.write("Y.BSQ", Bytes(10, 'x'));
	// Root may read the file in spite of mode 0, so this shows the rule only when the tests run as
	// an ordinary user; as root it passes either way.
	chmod(dir.at("Y.BSQ").c_str(), 0);
	expect_run(dir.path, {{}, no_names, "", 0});
}

TEST(Scan, SizesAreCompared64Bit)
{
	// 4 GiB and 100 bytes, sparse: as a 32-bit size it would be 100,
	// and the file would count without its magic.
	TempDir dir;
	dir.write("BIG.BSQ", Bytes(10, 'x'));
	// truncate extends the ten bytes with a hole that takes no disk space. The shift needs a
	// 64-bit operand, as 1 << 32 would overflow an int.
	ASSERT_EQ(truncate(dir.at("BIG.BSQ").c_str(), (int64_t{1} << 32) + 100),
	    0);
	// The link takes the other way to the size, by asking about the entry, so both ways are
	// checked for 64 bits.
	ASSERT_EQ(symlink("BIG.BSQ", dir.at("LINK.SNG").c_str()), 0);
	expect_run(dir.path, {{}, no_files, "", 0});
}

TEST(Scan, FormatByteOutsideTheListStillCounts)
{
	TempDir dir;
	// With format byte 0x36 the file still counts as a KORG file but its names are not read:
	// no_names, not no_files.
	dir.write("X.PCG", program_set_file({"PIANO"}, 0x36));
	expect_run(dir.path, {{}, no_names, "", 0});
	// Formats whose names are read. The same file is rewritten each round, so one entry is
	// expected each time.
	for (unsigned char format : {0x35, 0x39, 0x3C, 0x48}) {
		dir.write("X.PCG", program_set_file({"PIANO"}, format));
		expect_run(dir.path, {{}, std::string(listing_heading) +
		    "PIANO     \tD11\tX.PCG\t\n", "", 0});
	}
}

TEST(Scan, MaskWithDirectoryPrefix)
{
	TempDir dir;
	mkdir(dir.at("sub").c_str(), 0755);
	dir.write("sub/IN.PCG", one_name());
	dir.write("sub/IN.STY", style_file({{"FOUND", {}}}));
	dir.write("OUT.PCG", one_name());
	// The listed path keeps the folder as the mask gave it, relative here and absolute further
	// down. OUT.PCG lies outside sub and must not appear.
	expect_run(dir.path, {{"-m", "sub/*.PCG"}, found_in("sub/IN.PCG"),
	    "", 0});
	// A mask ending in a slash takes the folder's files of every kind, here a program set and a
	// style.
	expect_run(dir.path, {{"-m", "sub/"}, std::string(listing_heading) +
	    "FOUND     \tD11\tsub/IN.PCG\t\n"
	    "FOUND     \tU1\tsub/IN.STY\t\n", "", 0});
	expect_run(dir.path, {{"-m", dir.at("sub/*.pcg")},
	    found_in(dir.at("sub/IN.PCG")), "", 0});
	// A folder that does not exist gives its message on standard error and status 2, but no_files
	// is still printed.
	expect_run(dir.path, {{"-m", "missing/*.*"}, no_files,
	    "nomsek: cannot open folder missing: No such file or directory\n",
	    2});
}

TEST(Scan, FolderAsMask)
{
	TempDir dir;
	mkdir(dir.at("disks").c_str(), 0755);
	mkdir(dir.at("disks/floppy1").c_str(), 0755);
	mkdir(dir.at("disks/empty").c_str(), 0755);
	dir.write("disks/floppy1/IN.PCG", one_name());
	dir.write("disks/OUT.PCG", one_name());
	// The separator that the program puts between the folder and a name it found, which differs on
	// Windows. Slashes typed in the mask stay as they are, so the expected paths can mix both.
	const std::string s = walk_separator();
	expect_run(dir.path, {{"-m", "disks/floppy1"},
	    found_in("disks/floppy1" + s + "IN.PCG"), "", 0});
	expect_run(dir.path, {{"-m", dir.at("disks/floppy1")},
	    found_in(dir.at("disks/floppy1") + s + "IN.PCG"), "", 0});
	// A folder that opens and holds nothing is no trouble.
	expect_run(dir.path, {{"-m", "disks/empty"}, no_files, "", 0});
	// A file is still a file.
	expect_run(dir.path, {{"-m", "disks/OUT.PCG"}, found_in("disks/OUT.PCG"),
	    "", 0});
}

TEST(Scan, FolderThatCannotBeRead)
{
	// Root can read a folder of mode 0, which would leave nothing to test.
	SKIP_WITHOUT_UNPRIVILEGED_RUNS();
	TempDir dir;
	// These modes let a user other than the owner reach and read everything except the folder
	// "locked", so that one denial is the only trouble expected.
	chmod(dir.path.c_str(), 0755);
	mkdir(dir.at("locked").c_str(), 0);
	mkdir(dir.at("open").c_str(), 0755);
	dir.write("open/IN.PCG", one_name());
	chmod(dir.at("open/IN.PCG").c_str(), 0644);
	const std::string denied =
	    "nomsek: cannot open folder locked: Permission denied\n";
	// With and without a file part, the mask must give the same message, naming the folder alone.
	for (const char *mask : {"locked/*.*", "locked"}) {
		RunResult r = run_nomsek_in(dir.path, {"-m", mask}, true);
		EXPECT_EQ(r.out, no_files) << mask;
		EXPECT_EQ(r.err, denied) << mask;
		EXPECT_EQ(r.status, 2) << mask;
	}
	// Met on a walk: the rest is still searched, and the status tells.
	RunResult r = run_nomsek_in(dir.path, {"-m", "*/*.PCG"}, true);
	EXPECT_EQ(r.out, found_in("open/IN.PCG"));
	EXPECT_EQ(r.err, denied);
	EXPECT_EQ(r.status, 2);
}

TEST(Scan, MaskWithoutWildcardsIgnoresCase)
{
	TempDir dir;
	dir.write("MINE.PCG", one_name());
	// A second file that the mask does not name, so the test also fails if the mask is ignored.
	dir.write("OTHER.PCG", one_name());
	expect_run(dir.path, {{"-m", "mine.pcg"}, found_in("MINE.PCG"), "",
	    0});
	// A wildcard that fits nothing is no error and ends with status 0. A mask without wildcards
	// that names nothing ends with status 2, as the row for "-m", "-h" shows.
	expect_run(dir.path, {{"-m", "*.STY"}, no_files, "", 0});
}

TEST(Scan, OnlyRegularFilesAfterLinks)
{
	TempDir dir;
	dir.write("REAL.PCG", one_name());
	// Opening a pipe that has no writer blocks, so a scan that opened this one would hang instead
	// of failing.
	ASSERT_EQ(mkfifo(dir.at("FIFO.PCG").c_str(), 0644), 0);
	ASSERT_EQ(mkdir(dir.at("DIR.PCG").c_str(), 0755), 0);
	// The folder's name is the mask itself, character for character; the second run checks that it
	// is not taken for a file even so.
	ASSERT_EQ(mkdir(dir.at("*.STY").c_str(), 0755), 0);
	ASSERT_EQ(symlink("REAL.PCG", dir.at("LINK.PCG").c_str()), 0);
	ASSERT_EQ(symlink("GONE.PCG", dir.at("DANGLING.PCG").c_str()), 0);
	// A link to itself, which cannot be resolved. Like the dangling one, it must be passed over
	// without a message.
	ASSERT_EQ(symlink("LOOP.PCG", dir.at("LOOP.PCG").c_str()), 0);
	ASSERT_EQ(symlink("DIR.PCG", dir.at("TODIR.PCG").c_str()), 0);
	dir.write(".HIDDEN.PCG", one_name());
	int sock = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	std::string sock_path = dir.at("SOCK.PCG");
	// sun_path is a short fixed array. If the temporary folder's path does not fit with its
	// terminator, the socket is left out and the other entries are still checked.
	if (sock >= 0 && sock_path.size() < sizeof addr.sun_path) {
		std::strcpy(addr.sun_path, sock_path.c_str());
		// Binding is what creates the socket's entry in the folder.
		bind(sock, reinterpret_cast<struct sockaddr *>(&addr),
		    sizeof addr);
	}
	// Of all the entries two remain: the regular file and the link to it, listed under the link's
	// own name. The hidden file is left out although its content is good.
	expect_run(dir.path, {{}, std::string(listing_heading) +
	    "FOUND     \tD11\tLINK.PCG\t\n"
	    "FOUND     \tD11\tREAL.PCG\t\n", "", 0});
	expect_run(dir.path, {{"-m", "*.STY"}, no_files, "", 0});
	if (sock >= 0)
		close(sock);
}

TEST(Scan, FilesComeInByteOrder)
{
	TempDir dir;
	// Written out of order, so the listing must be sorted. The first bytes are 30, 42, 5F, 61, 62
	// and C3: capitals come before "_" and small letters after it. Bytes compared as signed char
	// would put C3 first. "b.PCG" and "B.PCG" need a file system that tells case apart.
	for (const char *name : {"b.PCG", "B.PCG", "a.PCG", "_.PCG",
	    "\xC3\xA9.PCG", "0.PCG"})
		dir.write(name, one_name());
	RunResult r = run_nomsek_in(dir.path, {});
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "FOUND     \tD11\t0.PCG\t\n"
	    "FOUND     \tD11\tB.PCG\t\n"
	    "FOUND     \tD11\t_.PCG\t\n"
	    "FOUND     \tD11\ta.PCG\t\n"
	    "FOUND     \tD11\tb.PCG\t\n"
	    "FOUND     \tD11\t\xC3\xA9.PCG\t\n");
}

}  // namespace
