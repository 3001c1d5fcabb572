/*
 * End to end: --csv and --json give exactly the entries of the listing of
 * the same run, read back by Python's csv and json modules; and the
 * summary goes to standard error.
 */
#include <gtest/gtest.h>

#include "tests/examples.h"
#include "tests/fixture.h"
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
	    NOMSEK_SOURCE_DIR "/tests/check_data_forms.py' listing csv json");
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

TEST(DataForms, PathsWithBytesAboveAscii)
{
	TempDir dir;
	write_odd_names(dir, "\xe9t\xe9\x01.PCG");
	expect_forms_agree(dir, {});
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
	    "caf\xe9,D12,P.PCG,program set,,,,\r\n"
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
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "No KORG files found\n");
		EXPECT_EQ(r.status, 0);
	}
	write_examples(dir.path);
	for (const char *form : {"--csv", "--json"}) {
		RunResult r = run_nomsek_in(dir.path, {form, "-p", "NOTHERE"});
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "No matching names found\n");
		EXPECT_EQ(r.status, 0);
	}
}

}  // namespace
