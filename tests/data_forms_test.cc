/*
 * End to end: --csv and --json give exactly the entries of the listing of
 * the same run, read back as UTF-8 by Python's csv and json modules, and
 * every file they name opens by that name; the summary goes to standard
 * error.  Folders and images with names outside ASCII, under Windows as
 * on POSIX.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

// Names that need quoting, escaping or care, and bytes above ASCII.  (A
// line end or a tab in a name would split the listing's columns.)
void
write_odd_names(const TempDir &dir, const std::string &file)
{
	std::vector<std::string> names = {"A,B", "Say \"Hi\"", "\x01\x1f\x7f",
	    "caf\xe9 \xff", "back\\sl", std::string("AB\0CD", 5), "  lead",
	    "x\ry", "{\"j\":1}", "trail,"};
	dir.write(file, program_set_file(names));
}

void
expect_forms_agree(const TempDir &dir, const std::vector<std::string> &args)
{
	std::vector<std::string> csv = args, json = args;
	csv.insert(csv.begin(), "--csv");
	json.insert(json.begin(), "--json");
	RunResult listing = run_nomsek_in(dir.path, args);
	RunResult c = run_nomsek_in(dir.path, csv);
	RunResult j = run_nomsek_in(dir.path, json);
	ASSERT_EQ(listing.status, 0);
	EXPECT_EQ(c.status, 0);
	EXPECT_EQ(j.status, 0);
	EXPECT_EQ(c.err, "");
	EXPECT_EQ(j.err, "");
	TempDir out;
	out.write_text("listing", listing.out);
	out.write_text("csv", c.out);
	out.write_text("json", j.out);
	RunResult check = run_shell_in(out.path, "python3 '"
	    NOMSEK_SOURCE_DIR "/tests/check_data_forms.py' listing csv json '" +
	    dir.path + "'");
	EXPECT_EQ(check.status, 0) << check.out << check.err;
	EXPECT_NE(check.out.find(" entries agree"), std::string::npos);
	EXPECT_NE(check.out, "0 entries agree\n");
}

TEST(DataForms, AgreeWithTheListing)
{
	TempDir dir;
	write_examples(dir.path);
	write_odd_names(dir, "ODD,NAMES.PCG");
	expect_forms_agree(dir, {});
	expect_forms_agree(dir, {"piano", "a"});
	expect_forms_agree(dir, {"--uses", "p:D1#", "--uses", "s:*"});
}

// The links' CSV and JSON against the entries of the same run: a row for
// each holder and each call, no more, the two forms alike.
void
expect_links_agree(const TempDir &dir, const std::vector<std::string> &args)
{
	TempDir out;
	const struct {
		const char *file;
		std::vector<std::string> first;
	} runs[] = {{"json", {"--json"}}, {"csv", {"--links", "--csv"}},
	    {"links", {"--links", "--json"}}};
	for (const auto &run : runs) {
		std::vector<std::string> all = run.first;
		all.insert(all.end(), args.begin(), args.end());
		RunResult r = run_nomsek_in(dir.path, all);
		ASSERT_EQ(r.status, 0) << r.err;
		out.write_text(run.file, r.out);
	}
	RunResult check = run_shell_in(out.path, "python3 '"
	    NOMSEK_SOURCE_DIR "/tests/check_data_forms.py' --links json csv "
	    "links");
	EXPECT_EQ(check.status, 0) << check.out << check.err;
	EXPECT_NE(check.out.find(" links agree"), std::string::npos);
	EXPECT_NE(check.out, "0 links agree\n");
}

TEST(DataForms, LinksAgreeWithTheEntries)
{
	TempDir dir;
	write_examples(dir.path);
	write_odd_names(dir, "ODD,NAMES.PCG");
	expect_links_agree(dir, {});
	// A second place, whose programs two sets hold.
	std::filesystem::create_directory(dir.at("two"));
	write_examples(dir.at("two"));
	dir.write("two/MORE.PCG", program_set_file({"Piano 2", "Strings 2"}));
	expect_links_agree(dir, {"-m", "**/*.*"});
}

// A path that is not UTF-8 (possible on POSIX only): U+FFFD for each
// byte that is not part of a valid sequence, and its bytes in file_bytes.
TEST(DataForms, PathsWithBytesAboveAscii)
{
	TempDir dir;
	write_odd_names(dir, "\xe9t\xe9\x01.PCG");
	dir.write("ok\xc3\xa9\xed\xa0\x80\xc3.PCG", program_set_file({"Q"}));
	// Overlong forms, beyond U+10FFFF, cut short, and valid at the edges.
	for (const char *name : {"\xc0\x80\xc1\xbf\xe0\x9f\xbf.PCG",
	    "\xf4\x90\x80\x80\xf5\xff\xf0\x8f\xbf\xbf.PCG",
	    "\xe2\x82\xf0\x9f\x8e.PCG", "\xc2\x80\xdf\xbf\xef\xbf\xbf"
	    "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\xed\x9f\xbf\xee\x80\x80.PCG"})
		dir.write(name, program_set_file({"EDGE"}));
	expect_forms_agree(dir, {});
	RunResult r = run_nomsek_in(dir.path, {"--json", "Q"});
	EXPECT_EQ(r.out, "{\"name\":\"Q\",\"location\":\"D11\",\"file\":"
	    "\"ok\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.PCG\","
	    "\"file_bytes\":\"b2vDqe2ggMMuUENH\",\"kind\":\"program set\","
	    "\"detail\":\"\",\"uses\":[],\"empty\":false,\"style\":null,"
	    "\"arrangement\":null,\"programs\":[]}\n");
	r = run_nomsek_in(dir.path, {"--csv", "Q"});
	EXPECT_EQ(r.out, "name,location,file,kind,detail,style,arrangement,"
	    "programs\r\n"
	    "Q,D11,ok\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.PCG,"
	    "program set,,,,\r\n");
}

// A folder and a file named in UTF-8, a disk image whose long names hold
// characters outside ASCII, and names with the keyboard's bytes above
// 0x7F.
void
write_utf8_tree(const TempDir &dir)
{
	mkdir(dir.at("B\xc3\xbchne").c_str(), 0755);
	dir.write("B\xc3\xbchne/Fl\xc3\xbcgel.PCG",
	    program_set_file({"Fl\xfcgel", "Caf\xe9 \xb0"}));
	mkdir(dir.at("disks").c_str(), 0755);
	dir.write("disks/A.IMG", fat_image({image_folder("B\xc3\xbchne",
	    {image_file("Fl\xc3\xbcgel \xe2\x82\xac.PCG",
	    program_set_file({"Fl\xfcgel"}))})}));
}

TEST(DataForms, NamesOutsideAscii)
{
	TempDir dir;
	write_utf8_tree(dir);
	for (const char *mask : {"B\xc3\xbchne", "B\xc3\xbchne/*.pcg",
	    "*/*.*", "disks/*.IMG/**/*.*", "disks/A.IMG/B\xc3\xbchne/"})
	{
		SCOPED_TRACE(mask);
		expect_forms_agree(dir, {"-m", mask});
	}
	const std::string s = walk_separator();
	RunResult r = run_nomsek_in(dir.path, {"-m", "disks/*.IMG/*/*.*"});
	EXPECT_EQ(r.out, listing_heading + std::string(
	    "Fl\xfcgel    \tD11\tdisks/A.IMG" + s + "B\xc3\xbchne" + s +
	    "Fl\xc3\xbcgel \xe2\x82\xac.PCG\t\n"));
	r = run_nomsek_in(dir.path, {"--json", "-m", "B\xc3\xbchne", "caf"});
	EXPECT_EQ(r.out, "{\"name\":\"Caf\xc3\xa9 \xc2\xb0\",\"location\":\"D12\","
	    "\"file\":\"B\xc3\xbchne" + std::string(s == "/" ? "/" : "\\\\") +
	    "Fl\xc3\xbcgel.PCG\",\"kind\":\"program set\",\"detail\":\"\","
	    "\"uses\":[],\"empty\":false,\"style\":null,\"arrangement\":null,"
	    "\"programs\":[]}\n");
}

// The links' rows are UTF-8 as well: names as the keyboard's characters,
// places and files as their text.
TEST(DataForms, LinksInUtf8)
{
	TempDir dir;
	write_utf8_tree(dir);
	dir.write("B\xc3\xbchne/\xc3\x96.STY", style_file({{"St\xfc",
	    {program_word('D', 1, 1)}}}));
	const std::string s = walk_separator();
	const std::string place = "B\xc3\xbchne", at = place + s;
	RunResult r = run_nomsek_in(dir.path, {"--links", "--csv", "-m", place,
	    "--uses", "p:D11"});
	EXPECT_EQ(r.out, "place,kind,label,state,role,name,location,file,"
	    "file_kind,empty\r\n" + place +
	    ",program,D11,held,holds,Fl\xc3\xbcgel,D11," + at +
	    "Fl\xc3\xbcgel.PCG,program set,false\r\n" + place +
	    ",program,D11,held,calls,St\xc3\xbc,U1," + at +
	    "\xc3\x96.STY,style,false\r\n");
	r = run_nomsek_in(dir.path, {"--links", "--json", "-m", place,
	    "--uses", "p:D11"});
	EXPECT_NE(r.out.find("\"name\":\"Fl\xc3\xbcgel\""), std::string::npos);
	EXPECT_NE(r.out.find("\"name\":\"St\xc3\xbc\""),
	    std::string::npos);
	EXPECT_NE(r.out.find("\"place\":\"" + place + "\""), std::string::npos);
	EXPECT_EQ(r.status, 0);
}

// Each character c of text as with(c) has it.
template <typename With>
std::string
each(const std::string &text, With with)
{
	std::string out;
	for (char c : text)
		out += with(c);
	return out;
}

// A Windows build lists the tree as the POSIX build does, with "\\" between
// the names it found and CR LF ending the listing's lines.
TEST(DataForms, WindowsListsAsPosix)
{
	if (walk_separator() != "\\")
		GTEST_SKIP() << "for a Windows build";
	TempDir dir;
	write_utf8_tree(dir);
	auto sep = [](char c) { return c == '/' ? std::string("\\") :
	    std::string(1, c); };
	// The Windows mask may name the folder with "\\" as well.
	for (const char *form : {"", "--csv", "--json", "-m"}) {
		std::vector<std::string> args = {"-m", "**/*.*"};
		std::vector<std::string> windows = nomsek_command();
		if (std::string(form) == "-m") {
			args = {"-m", "B\xc3\xbchne/*.PCG"};
			windows.insert(windows.end(), {"-m", "B\xc3\xbchne\\*.PCG"});
			form = "";
		} else {
			if (*form)
				args.insert(args.begin(), form);
			windows.insert(windows.end(), args.begin(), args.end());
		}
		args.insert(args.begin(), NOMSEK_BINARY);
		RunResult w = run_command_in(dir.path, windows);
		RunResult p = run_command_in(dir.path, args);
		std::string want = each(p.out, sep);
		if (*form == '\0')
			want = each(want, [](char c) { return c == '\n' ?
			    std::string("\r\n") : std::string(1, c); });
		else if (std::string(form) == "--json")
			want = each(want, [](char c) { return c == '\\' ?
			    std::string("\\\\") : std::string(1, c); });
		EXPECT_EQ(w.out, want) << form;
		EXPECT_NE(p.out.find("Fl\xc3\xbcgel"), std::string::npos);
		EXPECT_EQ(w.err, p.err);
		EXPECT_EQ(w.status, 0);
	}
}

TEST(DataForms, ExactBytes)
{
	TempDir dir;
	dir.write("P.PCG", program_set_file({"A,B", "caf\xe9", "Q\"",
	    "L\nF"}));
	dir.write("S.SNG", song_file({{"Solo", {{0, 0}}, true}}));
	RunResult r = run_nomsek_in(dir.path, {"--csv"});
	EXPECT_EQ(r.out, "name,location,file,kind,detail,style,arrangement,"
	    "programs\r\n"
	    "\"A,B\",D11,P.PCG,program set,,,,\r\n"
	    "caf\xc3\xa9,D12,P.PCG,program set,,,,\r\n"
	    "\"Q\"\"\",D13,P.PCG,program set,,,,\r\n"
	    "\"L\nF\",D14,P.PCG,program set,,,,\r\n"
	    "Solo,S0,S.SNG,song,uses D11empty,,,D11 A11\r\n");
	r = run_nomsek_in(dir.path, {"--json", "caf", "solo", "L?F"});
	EXPECT_EQ(r.out,
	    "{\"name\":\"caf\xc3\xa9\",\"location\":\"D12\",\"file\":\"P.PCG\","
	    "\"kind\":\"program set\",\"detail\":\"\",\"uses\":[],"
	    "\"empty\":false,\"style\":null,\"arrangement\":null,"
	    "\"programs\":[]}\n"
	    "{\"name\":\"L\\u000aF\",\"location\":\"D14\",\"file\":\"P.PCG\","
	    "\"kind\":\"program set\",\"detail\":\"\",\"uses\":[],"
	    "\"empty\":false,\"style\":null,\"arrangement\":null,"
	    "\"programs\":[]}\n"
	    "{\"name\":\"Solo\",\"location\":\"S0\",\"file\":\"S.SNG\","
	    "\"kind\":\"song\",\"detail\":\"uses D11empty\",\"uses\":[\"D11\"],"
	    "\"empty\":true,\"style\":null,\"arrangement\":null,"
	    "\"programs\":[\"D11\",\"A11\"]}\n");
}

TEST(DataForms, SummaryGoesToStandardError)
{
	TempDir dir;
	for (const char *form : {"--csv", "--json"}) {
		RunResult r = run_nomsek_in(dir.path, {form});
		// CSV begins with its header row, entries or none.
		EXPECT_EQ(r.out, std::string(form) == "--csv" ?
		    "name,location,file,kind,detail,style,arrangement,programs\r\n" : "");
		EXPECT_EQ(r.err, "No KORG files found\n");
		EXPECT_EQ(r.status, 0);
	}
	write_examples(dir.path);
	for (const char *form : {"--csv", "--json"}) {
		RunResult r = run_nomsek_in(dir.path, {form, "-p", "NOTHERE"});
		EXPECT_EQ(r.out, std::string(form) == "--csv" ?
		    "name,location,file,kind,detail,style,arrangement,programs\r\n" : "");
		EXPECT_EQ(r.err, "No matching names found\n");
		EXPECT_EQ(r.status, 0);
	}
}

}  // namespace
