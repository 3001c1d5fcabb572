/*
 * Hostile files and hostile conditions, end to end.  Every case states
 * its outcome, and in every case nomsek ends normally with it.  The
 * fixtures are checked to be unchanged afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "files/keyboard_files.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/harness.h"

namespace {

const char no_files[] = "No KORG files found\n";
const char no_names[] = "No matching names found\n";

std::string
listing(const std::string &lines)
{
	return std::string(listing_heading) + lines;
}

// The bytes and modification time of every file in a directory.
std::map<std::string, std::pair<Bytes, struct timespec>>
snapshot(const std::string &dir)
{
	std::map<std::string, std::pair<Bytes, struct timespec>> files;
	DIR *d = opendir(dir.c_str());
	while (struct dirent *e = d ? readdir(d) : nullptr) {
		std::string path = dir + "/" + e->d_name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
			continue;
		files[e->d_name] = {read_file(path), st.st_mtim};
	}
	if (d)
		closedir(d);
	return files;
}

bool
same_files(const std::map<std::string, std::pair<Bytes, struct timespec>> &a,
    const std::map<std::string, std::pair<Bytes, struct timespec>> &b)
{
	if (a.size() != b.size())
		return false;
	for (const auto &[name, file] : a) {
		auto other = b.find(name);
		if (other == b.end() || other->second.first != file.first ||
		    other->second.second.tv_sec != file.second.tv_sec ||
		    other->second.second.tv_nsec != file.second.tv_nsec)
			return false;
	}
	return true;
}

// Runs nomsek and checks that it left every file as it was.
RunResult
run_unchanged(const TempDir &dir, const std::vector<std::string> &args)
{
	auto before = snapshot(dir.path);
	RunResult r = run_nomsek_in(dir.path, args);
	EXPECT_TRUE(same_files(before, snapshot(dir.path)));
	return r;
}

std::vector<std::string>
split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// The name and location columns of a listing line.
std::string
name_and_location(const std::string &line)
{
	size_t tab = line.find('\t');
	return line.substr(0, line.find('\t', tab + 1));
}

// The file cut at every length, as T00000.EXT, T00001.EXT, ...
void
write_cuts(const TempDir &cut, const Bytes &bytes, const std::string &extension)
{
	for (size_t length = 0; length <= bytes.size(); length++) {
		char file[32];
		std::snprintf(file, sizeof file, "T%05zu%s", length,
		    extension.c_str());
		cut.write(file, Bytes(bytes.begin(),
		    bytes.begin() + static_cast<long>(length)));
	}
}

// Every kind cut at every length: the run ends normally, and whatever is
// listed is an entry of the whole file, at its own place.
TEST(BadInput, EveryKindTruncatedAtEveryLength)
{
	TempDir whole;
	write_examples(whole.path);
	for (const char *name : {"PIANOS.PCG", "MINE.STY", "LIVE.ARR",
	    "GIG.BSQ", "SONGS.SNG"}) {
		std::string extension = std::strrchr(name, '.');
		RunResult full = run_nomsek_in(whole.path, {"-m", name});
		std::set<std::string> entries;
		for (const auto &line : split_lines(full.out))
			entries.insert(name_and_location(line));
		// An empty style whose block is cut off can no longer be
		// seen to be empty, and is listed.
		entries.insert("ROCK      \tU4");
		Bytes bytes = snapshot(whole.path)[name].first;

		TempDir cut;
		write_cuts(cut, bytes, extension);
		RunResult r = run_unchanged(cut, {});
		// Only entries whose calls are cut off are told of.
		EXPECT_EQ(r.status, r.err.empty() ? 0 : 2) << name;
		for (const auto &line : split_lines(r.err))
			EXPECT_NE(line.find(" is cut short, its calls are not "
			    "known"), std::string::npos) << line;
		std::vector<std::string> lines = split_lines(r.out);
		ASSERT_GT(lines.size(), 2u) << name;
		for (size_t i = 2; i < lines.size(); i++)
			EXPECT_TRUE(entries.count(name_and_location(lines[i])))
			    << name << ": " << lines[i];
		// The whole file is listed as it was.
		std::string last = "\t" + std::string("T") +
		    std::to_string(100000 + bytes.size()).substr(1) + extension;
		size_t whole_lines = 0;
		for (const auto &line : lines)
			whole_lines += line.find(last) != std::string::npos;
		EXPECT_EQ(whole_lines, split_lines(full.out).size() - 2) << name;
	}
}

// A JSON line's entry (its name and location, which come before its file)
// and its calls (the members from "style" on).
std::pair<std::string, std::string>
entry_and_calls(const std::string &line)
{
	size_t location = line.find(",\"location\":\"");
	size_t end = line.find('"', location + 13);
	size_t calls = line.find(",\"style\":");
	return {line.substr(0, end), line.substr(calls)};
}

// Cut files: an entry calls what the whole file's entry calls, unless
// its call words are cut off, when it is told of and calls at most what
// the whole one does; --links takes them all in one place and tells of
// the same entries.  (Records cut at each call word:
// listing/calls_test.cc.)
TEST(BadInput, CutRecordsCallWhatTheyHold)
{
	TempDir whole;
	write_examples(whole.path);
	for (const char *name : {"MINE.STY", "LIVE.ARR", "GIG.BSQ",
	    "SONGS.SNG"}) {
		std::string extension = std::strrchr(name, '.');
		std::map<std::string, std::string> calls;
		for (const auto &line : split_lines(run_nomsek_in(whole.path,
		    {"--json", "-m", name}).out))
			calls.insert(entry_and_calls(line));
		TempDir cut;
		write_cuts(cut, snapshot(whole.path)[name].first, extension);
		RunResult r = run_unchanged(cut, {"--json"});
		EXPECT_EQ(r.status, r.err.empty() ? 0 : 2) << name;
		size_t told = 0;
		for (const auto &line : split_lines(r.out)) {
			auto [entry, called] = entry_and_calls(line);
			// {"name":"8BEAT","location":"U1","file":"T00152.STY"
			size_t at = line.find("\"location\":\"") + 12;
			std::string file = line.substr(line.find("\"file\":\"") +
			    8, 10);
			std::string said = "nomsek: " + file + ": damaged: " +
			    line.substr(9, line.find('"', 9) - 9) + " (" +
			    line.substr(at, line.find('"', at) - at) +
			    ") is cut short, its calls are not known\n";
			// (An empty style whose block is cut is listed too.)
			bool whole_lists = calls.count(entry) != 0;
			if (r.err.find(said) == std::string::npos) {
				if (whole_lists) {
					EXPECT_EQ(called, calls[entry]) << line;
				}
				continue;
			}
			told++;
			if (whole_lists) {
				EXPECT_LE(called.size(), calls[entry].size())
				    << line;
			}
		}
		// A backing-sequence or song file too short for all ten
		// records lists no names at all.
		if (extension == ".STY" || extension == ".ARR") {
			EXPECT_GT(told, 0u) << name;
		}
		EXPECT_EQ(told, split_lines(r.err).size()) << name;
		RunResult links = run_unchanged(cut, {"--links"});
		EXPECT_EQ(links.status, r.status) << name;
		EXPECT_EQ(links.err, r.err) << name;
		EXPECT_EQ(links.out.substr(0, 3), ".:\n") << name;
	}
}

struct FieldCase {
	const char *what;
	size_t field;
	uint32_t value;
	std::string out;
	std::string err = "";  // the entries told cut short
};

// The message of entries of file whose call words the file does not hold.
std::string
cut_short(const std::string &file, const std::vector<std::string> &entries)
{
	std::string text;
	for (const std::string &entry : entries)
		text += "nomsek: " + file + ": damaged: " + entry +
		    " is cut short, its calls are not known\n";
	return text;
}

void
expect_field_cases(const char *file_name, const Bytes &file,
    const std::vector<FieldCase> &cases)
{
	for (const auto &c : cases) {
		TempDir dir;
		Bytes changed = file;
		put_long(changed, c.field, c.value);
		dir.write(file_name, changed);
		RunResult r = run_unchanged(dir, {});
		EXPECT_EQ(r.out, c.out) << file_name << ": " << c.what;
		EXPECT_EQ(r.err, c.err) << c.what;
		EXPECT_EQ(r.status, c.err.empty() ? 0 : 2) << c.what;
	}
}

TEST(BadInput, NameDescriptors)
{
	Bytes file = program_set_file({"PIANO", "STRINGS"});
	uint32_t size = static_cast<uint32_t>(file.size());
	const size_t offset = program_set_descriptor + descriptor_table_offset;
	const size_t length = program_set_descriptor + descriptor_table_length;
	expect_field_cases("P.PCG", file, {
		// The table read from the start: the header gives a name and
		// a name of zero bytes, which shows as blank.
		{"offset 0", offset, 0, listing("KORG9     \tD11\tP.PCG\t\n"
		    "          \tD12\tP.PCG\t\n")},
		{"offset negative", offset, 0xFFFFFFFF, no_names},
		{"offset of the sign bit alone", offset, 0x80000000, no_names},
		{"offset huge", offset, 0x7FFFFFFF, no_names},
		{"offset at the end", offset, size, no_names},
		{"offset one name short of the end", offset, size - 10, no_names},
		{"length 0", length, 0, no_names},
		{"length negative", length, 0xFFFFFFEC, no_names},
		{"length huge", length, 0x7FFFFFF0, no_names},
		{"length just past the end", length, 30, no_names},
	});
	// A descriptor that is cut short.
	TempDir dir;
	file.resize(program_set_descriptor + 7);
	dir.write("P.PCG", file);
	EXPECT_EQ(run_unchanged(dir, {}).out, no_names);
}

TEST(BadInput, StyleDirectoriesAndBlocks)
{
	std::vector<StyleEntry> styles = {
		{"ONE", {program_word('D', 1, 1)}},
		{"TWO", {program_word('D', 2, 2)}},
	};
	Bytes file = style_file(styles);
	const std::string no_details = listing("ONE       \tU1\tS.STY\t\n"
	    "TWO       \tU2\tS.STY\t\n");
	const std::string both = cut_short("S.STY", {"ONE (U1)", "TWO (U2)"});
	expect_field_cases("S.STY", file, {
		{"directory huge", style_directory_field, 0x7FFFFFF0, no_details,
		    both},
		{"directory length huge", style_directory_length_field, 0x7FFFFFF0,
		    no_details, both},
		// The block start wraps to just before the directory, where
		// both words of the empty test are zero: the styles are empty.
		{"directory length negative", style_directory_length_field, 0xFFFFFFF0, no_names},
		{"directory length past the end", style_directory_length_field,
		    static_cast<uint32_t>(file.size()), no_details, both},
	});
	// Block sizes: 0 makes style 1 read style 0's block; 0xFFFF puts
	// style 1's block past the end.
	for (uint16_t size : {0, 0xFFFF}) {
		TempDir dir;
		Bytes changed = file;
		put_word(changed, style_directory_at(2) + style_entry_size_field,
		    size);
		dir.write("S.STY", changed);
		RunResult r = run_unchanged(dir, {});
		EXPECT_EQ(r.out, listing("ONE       \tU1\tS.STY\tuses D11\n"
		    "TWO       \tU2\tS.STY\t" +
		    std::string(size == 0 ? "uses D11" : "") + "\n")) << size;
		EXPECT_EQ(r.err, size == 0 ? "" : cut_short("S.STY",
		    {"TWO (U2)"}));
		EXPECT_EQ(r.status, size == 0 ? 0 : 2);
	}
}

TEST(BadInput, ArrangementRecords)
{
	Bytes file = arrangement_file({{"ONE", 48, {program_word('D', 1, 1)}},
	    {"TWO", 0, {program_word('D', 2, 2)}}});
	const std::string no_details = listing("ONE       \tA11\tR.ARR\t\n"
	    "TWO       \tA12\tR.ARR\t\n");
	expect_field_cases("R.ARR", file, {
		{"records at the end", arrangement_records_field,
		    static_cast<uint32_t>(file.size()), no_details,
		    cut_short("R.ARR", {"ONE (A11)", "TWO (A12)"})},
		// Record 0 then lies across the end of the file, its calls
		// in it; record 1 past it.
		{"records just short of the end", arrangement_records_field,
		    static_cast<uint32_t>(file.size() - 100), no_details,
		    cut_short("R.ARR", {"TWO (A12)"})},
	});
}

TEST(BadInput, ManyFiles)
{
	TempDir dir;
	Bytes file = program_set_file({"STRINGS"});
	for (int i = 0; i < 20000; i++) {
		char name[32];
		std::snprintf(name, sizeof name, "F%05d.PCG", i);
		dir.write(name, file);
	}
	dir.write("F12345.PCG", program_set_file({"PIANO"}));
	RunResult r = run_unchanged(dir, {"PIANO"});
	EXPECT_EQ(r.out, listing("PIANO     \tD11\tF12345.PCG\t\n"));
	EXPECT_EQ(r.status, 0);
	r = run_nomsek_in(dir.path, {"NOTHERE"});
	EXPECT_EQ(r.out, no_names);
	r = run_nomsek_in(dir.path, {});
	EXPECT_EQ(split_lines(r.out).size(), 2u + 20000u);
}

TEST(BadInput, NameNotValidUtf8)
{
	TempDir dir;
	dir.write("\xFF\xFE\x80.PCG", program_set_file({"BYTES"}));
	RunResult r = run_unchanged(dir, {});
	EXPECT_EQ(r.out, listing("BYTES     \tD11\t\xFF\xFE\x80.PCG\t\n"));
	EXPECT_EQ(r.status, 0);
}

TEST(BadInput, MasksNamingNoDirectory)
{
	TempDir dir;
	write_examples(dir.path);
	const struct {
		const char *mask, *err;
	} cases[] = {
		{"missing/*.*", "missing: No such file or directory"},
		{"MINE.STY/*.*", "MINE.STY: Not a directory"},
		{"missing/", "missing: No such file or directory"},
		{"MINE.STY/sub/*.*", "MINE.STY: Not a directory"},
	};
	for (const auto &c : cases) {
		RunResult r = run_unchanged(dir, {"-m", c.mask});
		EXPECT_EQ(r.out, no_files) << c.mask;
		EXPECT_EQ(r.err, "nomsek: cannot open folder " +
		    std::string(c.err) + "\n") << c.mask;
		EXPECT_EQ(r.status, 2);
	}
}

TEST(BadInput, LongMasksAndPatterns)
{
	TempDir dir;
	write_examples(dir.path);
	const struct {
		std::vector<std::string> args;
		std::string out;
		int status = 0;
	} cases[] = {
		// A name too long to look up names nothing.
		{{"-m", std::string(5000, 'A')}, no_files, 2},
		{{"-m", std::string(5000, '*')}, ""},  // every file
		// A folder whose name is too long to open.
		{{"-m", std::string(2500 * 2, '/')}, no_files, 2},
		{{std::string(100000, 'A')}, no_names},
		{{std::string(100000, '*')}, ""},
		{{std::string(100000, '?')}, no_names},
	};
	RunResult all = run_nomsek_in(dir.path, {});
	for (const auto &c : cases) {
		RunResult r = run_unchanged(dir, c.args);
		EXPECT_EQ(r.out, c.out.empty() ? all.out : c.out)
		    << c.args[0].substr(0, 10) << " (" << c.args.back().size()
		    << ")";
		EXPECT_EQ(r.status, c.status);
	}
}

TEST(BadInput, FileThatCannotBeRead)
{
	SKIP_WITHOUT_UNPRIVILEGED_RUNS();
	TempDir dir;
	dir.write("A.PCG", program_set_file({"SECRET"}));
	dir.write("B.PCG", program_set_file({"OPEN"}));
	chmod(dir.path.c_str(), 0755);
	chmod(dir.at("A.PCG").c_str(), 0);
	chmod(dir.at("B.PCG").c_str(), 0644);
	// As root the run drops to the user nobody, who may not read A.PCG.
	// It is named, and the run goes on.
	RunResult r = run_nomsek_in(dir.path, {}, true);
	EXPECT_EQ(r.out, listing("OPEN      \tD11\tB.PCG\t\n"));
	EXPECT_EQ(r.err, "nomsek: cannot open A.PCG: Permission denied\n");
	EXPECT_EQ(r.status, 2);
	r = run_nomsek_in(dir.path, {"--links", "--csv", "-m", "*.PCG"}, true);
	EXPECT_EQ(r.err, "nomsek: cannot open A.PCG: Permission denied\n");
	EXPECT_EQ(r.status, 2);
	chmod(dir.at("B.PCG").c_str(), 0);
	r = run_nomsek_in(dir.path, {}, true);
	EXPECT_EQ(r.out, no_files);
	EXPECT_EQ(r.err, "nomsek: cannot open A.PCG: Permission denied\n"
	    "nomsek: cannot open B.PCG: Permission denied\n");
	EXPECT_EQ(r.status, 2);
}

// A file that the mask does not choose and that cannot be read is named
// where the links need it: for a thing of a kind it could hold or call
// that they show.  Elsewhere it changes no answer, and is not named.
TEST(BadInput, FileLeftOutThatCannotBeRead)
{
	SKIP_WITHOUT_UNPRIVILEGED_RUNS();
	TempDir dir;
	dir.write("A.PCG", program_set_file({"SECRET"}));
	dir.write("S.STY", style_file({{"Beat", {program_word('D', 1, 1)}}}));
	chmod(dir.path.c_str(), 0755);
	chmod(dir.at("A.PCG").c_str(), 0);
	chmod(dir.at("S.STY").c_str(), 0644);
	const std::string said = "nomsek: cannot open A.PCG: Permission "
	    "denied\n";
	const struct {
		std::vector<std::string> args;
		std::string out, err;  // out: of --links only
		int status;
	} cases[] = {
		{{"--links", "--uses", "p:D11"}, ".:\nprogram     D11  missing  "
		    "                           used by Beat (U1, S.STY)\n", said,
		    2},
		{{"--links", "--uses", "s:*"}, ".:\nstyle       U1   unused    "
		    "Beat        S.STY\n", "", 0},
		{{"--html", "--uses", "s:*"}, "", "No matching names found\n", 0},
		{{"--html"}, "", said, 2},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"-m", "*.STY"});
		RunResult r = run_nomsek_in(dir.path, args, true);
		if (c.args[0] == "--links") {
			EXPECT_EQ(r.out, c.out) << c.args.back();
		}
		EXPECT_EQ(r.err, c.err) << c.args.back();
		EXPECT_EQ(r.status, c.status) << c.args.back();
	}
}

struct StreamCase {
	const char *script;
	std::string out, err;
	int status;
};

void
expect_stream_cases(const std::vector<StreamCase> &cases)
{
	TempDir dir;
	write_examples(dir.path);
	RunResult all = run_nomsek_in(dir.path, {});
	for (const auto &c : cases) {
		auto before = snapshot(dir.path);
		RunResult r = run_shell_in(dir.path, c.script);
		EXPECT_EQ(r.out, c.out == "all" ? all.out : c.out) << c.script;
		EXPECT_EQ(r.err, c.err) << c.script;
		EXPECT_EQ(r.status, c.status) << c.script;
		EXPECT_TRUE(same_files(before, snapshot(dir.path)));
	}
}

const char closed_output[] =
    "nomsek: cannot write standard output: Bad file descriptor\n";

TEST(BadInput, StandardStreamsClosed)
{
	expect_stream_cases({
		{"$NOMSEK <&-", "all", "", 0},
		{"$NOMSEK >&-", "", closed_output, 2},
		{"$NOMSEK -x 2>&-", "all", "", 0},
		{"$NOMSEK -h >&-", "", closed_output, 2},
		{"$NOMSEK <&- >&- 2>&-; echo $? >&2", "", "2\n", 0},
	});
}

TEST(BadInput, FullOutputAndClosedPipe)
{
	TempDir dir;
	write_examples(dir.path);
	std::string head = run_nomsek_in(dir.path, {}).out.substr(0, 10);
	const char full[] = "nomsek: cannot write standard output: No space "
	    "left on device\n";
	expect_stream_cases({
		{"$NOMSEK >/dev/full", "", full, 2},
		{"$NOMSEK -h >/dev/full", "", full, 2},
		{"$NOMSEK -m '*.nothing' >/dev/full", "", full, 2},
		{"$NOMSEK | head -c 10", head, "", 0},
	});
}

}  // namespace
