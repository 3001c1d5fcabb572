/*
 * End to end: --html writes one page, whose data holds every entry place
 * by place and whose texts cannot end its elements; --html with another
 * form is a usage error.  What the page shows in a browser, and that its
 * box finds what the command line finds, is tested by browser_test.py.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/harness.h"

namespace {

size_t
count_of(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos;
	    at = text.find(what, at + 1))
		n++;
	return n;
}

// The text between the data element's tags.
std::string
page_data(const std::string &page)
{
	const std::string open = "<script type=\"application/json\" "
	    "id=\"nomsek-data\">";
	size_t from = page.find(open);
	if (from == std::string::npos)
		return "";
	from += open.size();
	return page.substr(from, page.find("</script>", from) - from);
}

// A path found by the walk as the page's data writes it: with the
// separator of the nomsek under test, a backslash escaped as JSON does.
std::string
data_path(const std::string &path)
{
	std::string separator = walk_separator() == "\\" ? "\\\\" : "/";
	std::string out;
	for (char c : path)
		out += c == '/' ? separator : std::string(1, c);
	return out;
}

// A whole page: one of each element, its own two scripts and nothing a
// name could have opened.
void
expect_whole_page(const std::string &page)
{
	EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n", 0), 0u);
	EXPECT_EQ(page.size() >= 8 ? page.substr(page.size() - 8) : page,
	    "</html>\n");
	EXPECT_EQ(count_of(page, "<script"), 2u);
	EXPECT_EQ(count_of(page, "</script"), 2u);
	EXPECT_EQ(count_of(page, "<!--"), 0u);
	EXPECT_EQ(count_of(page, "<img"), 0u);
	for (unsigned char c : page)
		EXPECT_TRUE(c >= 0x20 || c == '\n') << "byte " << int(c);
	for (char c = '\x80'; c <= '\x9f'; c++)  // the C1 controls in UTF-8
		EXPECT_EQ(count_of(page, std::string("\xc2") + c), 0u);
}

TEST(HtmlPage, OneFormOnly)
{
	TempDir dir;
	write_examples(dir.path);
	const std::vector<std::pair<std::vector<std::string>, std::string>>
	    cases = {
		{{"--csv", "--html"}, "--csv and --html"},
		{{"--html", "--csv"}, "--csv and --html"},
		{{"--json", "--html"}, "--json and --html"},
		{{"--html", "-p", "--json", "piano"}, "--json and --html"},
	};
	for (const auto &[args, forms] : cases) {
		RunResult r = run_nomsek_in(dir.path, args);
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "nomsek: " + forms +
		    " cannot be used together\n");
		EXPECT_EQ(r.status, 2);
	}
	// The same page twice, and with --links, whose links it holds.
	std::string page = run_nomsek_in(dir.path, {"--html"}).out;
	for (const std::vector<std::string> &args : {
	    std::vector<std::string>{"--html", "--html"},
	    std::vector<std::string>{"--links", "--html"}}) {
		RunResult r = run_nomsek_in(dir.path, args);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, page);
	}
}

// A place's entries, what each call leads to ("=" the holder's number in
// the place, "!" missing, "~" held by an entry the page leaves out,
// nothing for the keyboard's own) and who calls what each holds.
TEST(HtmlPage, EntriesPlaceByPlace)
{
	TempDir dir;
	std::filesystem::create_directories(dir.at("a/b"));
	dir.write("a/P.PCG", program_set_file({"One", "", "Three"}));
	dir.write("a/S.STY", style_file({{"Beat", {program_word('D', 1, 1)}},
	    {"Gone", {program_word('D', 1, 3)}, true}}));
	dir.write("a/A.ARR", arrangement_file({{"Arr", 48,
	    {program_word('D', 5, 7), program_word('D', 1, 3)}}}));
	dir.write("a/b/Q.PCG", program_set_file({"Four"}));
	dir.write("R.PCG", program_set_file({"Top"}));
	RunResult r = run_nomsek_in(dir.path, {"--html", "-m", "**/*.*"});
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	expect_whole_page(r.out);
	EXPECT_EQ(page_data(r.out), "{\"places\":[\n"
	    "[\".\",[\n[0,\"Top\",\"D11\",\"\",[0],0]\n],"
	    "[[\"R.PCG\",\"program set\"]]],\n"
	    "[\"a\",[\n"
	    "[0,\"Arr\",\"A11\",\"sU1=3 pD57! pD13=2 pA11\",[0],0],\n"
	    "[1,\"One\",\"D11\",\"\",[1,3],0],\n"
	    "[1,\"Three\",\"D13\",\"\",[1,0],0],\n"
	    "[2,\"Beat\",\"U1\",\"pD11=1 pA11\",[1,0],0]\n],"
	    "[[\"" + data_path("a/A.ARR") + "\",\"arrangement\"],[\"" +
	    data_path("a/P.PCG") + "\",\"program set\"],[\"" +
	    data_path("a/S.STY") + "\",\"style\"]]],\n"
	    "[\"" + data_path("a/b") + "\",[\n[0,\"Four\",\"D11\",\"\",[0],0]\n],"
	    "[[\"" + data_path("a/b/Q.PCG") + "\",\"program set\"]]]\n"
	    "],\"about\":{\"files\":5,\"missing\":1,\"trouble\":false}}");
	EXPECT_NE(r.out.find("<h1>Keyboard entries of <code>**/*.*</code></h1>"),
	    std::string::npos);
	EXPECT_NE(r.out.find("<p id=\"searched\">Every name. Made by nomsek "
	    NOMSEK_VERSION ".</p>"), std::string::npos);

	// Patterns and --uses choose the entries; the calls still lead to
	// every entry of the place.
	RunResult some = run_nomsek_in(dir.path, {"--html", "-m", "a/*.*",
	    "--uses", "p:D1#", "e"});
	EXPECT_EQ(some.status, 0);
	EXPECT_EQ(page_data(some.out), "{\"places\":[\n"
	    "[\"a\",[\n[2,\"Beat\",\"U1\",\"pD11~ pA11\",[1],0]\n],"
	    "[[\"a/A.ARR\",\"arrangement\"],[\"a/P.PCG\",\"program set\"],"
	    "[\"a/S.STY\",\"style\"]]]\n"
	    "],\"about\":{\"files\":3,\"missing\":0,\"trouble\":false}}");
	RunResult none = run_nomsek_in(dir.path, {"--html", "-m", "a/*.*",
	    "--uses", "s:U4"});
	EXPECT_EQ(none.err, "No matching names found\n");
	EXPECT_EQ(page_data(none.out), "{\"places\":[\n],\"about\":"
	    "{\"files\":3,\"missing\":0,\"trouble\":false}}");
}

// With a mask whose file part leaves files of a place out, their entries
// are not on the page and their files not in its list, yet they hold and
// call as in the whole place: a call of what they hold is "~", and the
// count of callers counts theirs.  Nor do they count as files searched.
TEST(HtmlPage, FilesTheMaskLeavesOutHoldAndCall)
{
	TempDir dir;
	std::filesystem::create_directory(dir.at("a"));
	dir.write("a/P.PCG", program_set_file({"One", "Two"}));
	dir.write("a/S.STY", style_file({{"Beat", {program_word('D', 1, 1)}}}));
	dir.write("a/G.BSQ", backing_sequence_file({{"Intro", 0, 48}}));
	const std::string about = "],\"about\":{\"files\":1,\"missing\":0,"
	    "\"trouble\":false}}";
	const struct {
		const char *mask;
		std::string data;
	} cases[] = {
		{"a/*.STY", "{\"places\":[\n[\"a\",[\n"
		    "[0,\"Beat\",\"U1\",\"pD11~ pA11\",[1],0]\n],"
		    "[[\"a/S.STY\",\"style\"]]]\n" + about},
		{"a/*.PCG", "{\"places\":[\n[\"a\",[\n"
		    "[0,\"One\",\"D11\",\"\",[1],0],\n"
		    "[0,\"Two\",\"D12\",\"\",[0],0]\n],"
		    "[[\"a/P.PCG\",\"program set\"]]]\n" + about},
		{"a/G.BSQ", "{\"places\":[\n[\"a\",[\n"
		    "[0,\"Intro\",\"BSQ0\",\"aA11! sU1~\",0,0]\n],"
		    "[[\"a/G.BSQ\",\"backing sequence\"]]]\n],\"about\":"
		    "{\"files\":1,\"missing\":1,\"trouble\":false}}"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"--html", "-m", c.mask});
		EXPECT_EQ(r.status, 0) << c.mask;
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(page_data(r.out), c.data) << c.mask;
	}
	RunResult none = run_nomsek_in(dir.path, {"--html", "-m", "a/*.SNG"});
	EXPECT_EQ(none.err, "No KORG files found\n");
	EXPECT_EQ(page_data(none.out), "{\"places\":[\n],\"about\":"
	    "{\"files\":0,\"missing\":0,\"trouble\":false}}");
}

// A thing held twice has its callers listed once; its other holder
// points to the list.
TEST(HtmlPage, TwoHoldersOneList)
{
	TempDir dir;
	dir.write("A.PCG", program_set_file({"One"}));
	dir.write("B.PCG", program_set_file({"Other one"}));
	dir.write("S.STY", style_file({{"Beat", {program_word('D', 1, 1)}}}));
	RunResult r = run_nomsek_in(dir.path, {"--html"});
	EXPECT_EQ(page_data(r.out), "{\"places\":[\n[\".\",[\n"
	    "[0,\"One\",\"D11\",\"\",[1,2],0],\n"
	    "[1,\"Other one\",\"D11\",\"\",[1,-1],0],\n"
	    "[2,\"Beat\",\"U1\",\"pD11=0 pA11\",[0],0]\n],"
	    "[[\"A.PCG\",\"program set\"],[\"B.PCG\",\"program set\"],"
	    "[\"S.STY\",\"style\"]]]\n"
	    "],\"about\":{\"files\":3,\"missing\":0,\"trouble\":false}}");
	// With the first holder left out, the second lists the callers, and
	// the calls lead to it.
	RunResult other = run_nomsek_in(dir.path, {"--html", "other", "beat"});
	EXPECT_NE(page_data(other.out).find(
	    "[1,\"Other one\",\"D11\",\"\",[1,1],0],\n"
	    "[2,\"Beat\",\"U1\",\"pD11=0 pA11\",[0],0]"), std::string::npos);
}

TEST(HtmlPage, EveryNameWithoutPatterns)
{
	// "*" passes over names that begin with stars; the page holds them,
	// so that its box can find them as a pattern on the command line does.
	TempDir dir;
	dir.write("P.PCG", program_set_file({"*BA", "**A", "*********Z",
	    std::string("AB\0CD", 5)}));
	RunResult r = run_nomsek_in(dir.path, {"--html"});
	EXPECT_EQ(page_data(r.out), "{\"places\":[\n[\".\",[\n"
	    "[0,\"*BA\",\"D11\",\"\",[0],0,\"*BA\"],\n"
	    "[0,\"**A\",\"D12\",\"\",[0],0,\"**A\"],\n"
	    "[0,\"*********Z\",\"D13\",\"\",[0],0,\"*********Z\"],\n"
	    "[0,\"AB\",\"D14\",\"\",[0],0,\"AB\\u0000CD\"]\n"
	    "],[[\"P.PCG\",\"program set\"]]]\n"
	    "],\"about\":{\"files\":1,\"missing\":0,\"trouble\":false}}");
	RunResult some = run_nomsek_in(dir.path, {"--html", "ba"});
	EXPECT_NE(some.out.find("Names fitting <code>ba</code>."),
	    std::string::npos);
	EXPECT_NE(some.out.find("[0,\"*BA\",\"D11\",\"\",[0],0,\"*BA\"]\n]"),
	    std::string::npos);
}

TEST(HtmlPage, HostileNamesStayText)
{
	TempDir dir;
	std::string folder = "<img src=x onerror=\"f()\"> & 'caf\xe9'";
	std::filesystem::create_directories(dir.at(folder));
	dir.write(folder + "/<script>&amp;.PCG", program_set_file({"<script>",
	    "</script>", "<!--", "&amp;", "\"q'\"", "\x80\x9f\xe9\xff",
	    "\x01\x1f\x7f"}));
	RunResult r = run_nomsek_in(dir.path, {"--html", "-m", folder + "/*.*",
	    "<!--", "</script>", "script", "\x85"});
	EXPECT_EQ(r.status, 0);
	expect_whole_page(r.out);
	EXPECT_NE(r.out.find("<h1>Keyboard entries of <code>&lt;img src=x "
	    "onerror=&quot;f()&quot;&gt; &amp; &#39;caf\xef\xbf\xbd&#39;/*.*</code>"
	    "</h1>"), std::string::npos);
	EXPECT_NE(r.out.find("Names fitting <code>&lt;!--</code> "
	    "<code>&lt;/script&gt;</code> <code>script</code> "
	    "<code>\xef\xbf\xbd</code>."),
	    std::string::npos);
	std::string data = page_data(r.out);
	EXPECT_NE(data.find("[0,\"\\u003c!--\",\"D13\",\"\",[0],0]"),
	    std::string::npos);
	EXPECT_NE(data.find("[0,\"\\u003c/script\\u003e\",\"D12\",\"\",[0],0]"),
	    std::string::npos);
	// A name that fits two patterns is on the page once.
	EXPECT_EQ(count_of(data, "\"D12\""), 1u);
}

// The mask is text as typed: its UTF-8 is the page's title and heading,
// each byte that is no part of a character, and each control, U+FFFD.
TEST(HtmlPage, MaskAsTyped)
{
	TempDir dir;
	const struct {
		std::string folder, shown;
	} cases[] = {
		{"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},
		{"\xf0\x9f\x8e\xb9 keys", "\xf0\x9f\x8e\xb9 keys"},
		{"caf\xe9 \xc3", "caf\xef\xbf\xbd \xef\xbf\xbd"},
		{"C1 \xc2\x85\xc2\x9b\x9b", "C1 \xef\xbf\xbd\xef\xbf\xbd"
		    "\xef\xbf\xbd"},
	};
	for (const auto &c : cases) {
		std::filesystem::create_directories(dir.at(c.folder));
		dir.write(c.folder + "/P.PCG", program_set_file({"Caf\xe9 Pno"}));
		RunResult r = run_nomsek_in(dir.path, {"--html", "-m",
		    c.folder + "/*.*"});
		EXPECT_EQ(r.status, 0);
		EXPECT_NE(r.out.find("<title>" + c.shown + "/*.* \xe2\x80\x93 "
		    "nomsek</title>"), std::string::npos) << c.folder;
		EXPECT_NE(r.out.find("<h1>Keyboard entries of <code>" +
		    c.shown + "/*.*</code></h1>"), std::string::npos) << c.folder;
		EXPECT_NE(r.out.find("\"Caf\xc3\xa9 Pno\""), std::string::npos);
	}
}

TEST(HtmlPage, NothingFoundIsStillAPage)
{
	TempDir dir;
	RunResult none = run_nomsek_in(dir.path, {"--html"});
	EXPECT_EQ(none.err, "No KORG files found\n");
	EXPECT_EQ(none.status, 0);
	expect_whole_page(none.out);
	EXPECT_EQ(page_data(none.out), "{\"places\":[\n],"
	    "\"about\":{\"files\":0,\"missing\":0,\"trouble\":false}}");

	RunResult missing = run_nomsek_in(dir.path, {"--html", "-m",
	    "nosuch/*.*"});
	EXPECT_EQ(missing.err, "nomsek: cannot open folder nosuch: No such "
	    "file or directory\nNo KORG files found\n");
	EXPECT_EQ(missing.status, 2);
	expect_whole_page(missing.out);
	EXPECT_NE(page_data(missing.out).find("\"trouble\":true"),
	    std::string::npos);
}

}  // namespace
