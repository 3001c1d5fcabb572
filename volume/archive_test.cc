/*
 * The archive reader against archives that the real tools make (Info-ZIP
 * zip, bsdtar, 7z, gcab, lha): the members' names and bytes are the
 * files that went in; names in code page 437 and UTF-8; members read in
 * any order; and hostile archives: cut short, lying sizes, a bomb, deep
 * nesting, encryption and very many members.
 *
 * The tools run on POSIX systems only.  There, with NOMSEK_ARCHIVE_KEEP
 * set to a folder, the archives made are also left in it with the
 * listing they must give; NOMSEK_ARCHIVE_FIXTURES names such a folder
 * to check, which the Windows build does with what Linux made.
 */
#include "volume/archive.h"
#include "volume/archive_7z.h"
#include "volume/budget.h"
#include "volume/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/fixture.h"
#include "tests/temp_dir.h"

namespace {

std::string
hash_of(const Bytes &bytes)
{
	uint64_t h = 14695981039346656037u;
	for (unsigned char c : bytes)
		h = (h ^ c) * 1099511628211u;
	return std::to_string(h);
}

// One line per file: its path, size and a hash of its bytes.
std::string
line_of(const std::string &path, const Bytes &bytes)
{
	return path + " " + std::to_string(bytes.size()) + " " +
	    hash_of(bytes) + "\n";
}

// A member's bytes, read in steps of the given length.
Bytes
member_bytes(Archive &a, uint32_t member, size_t step = 1000)
{
	Bytes out;
	std::vector<unsigned char> buffer(step);
	for (;;) {
		size_t n = archive_member_read(a, member, out.size(),
		    buffer.data(), step);
		out.insert(out.end(), buffer.begin(), buffer.begin() +
		    static_cast<std::ptrdiff_t>(n));
		if (n < step)
			return out;
	}
}

// Calls f on every file of the tree with its path.
void
each_file(Archive &a, uint32_t key, const std::string &prefix,
    const std::function<void(const std::string &, const ArchiveEntry &)> &f)
{
	const ArchiveFolder &folder = archive_folder(a, key);
	for (const ArchiveEntry &e : folder.files)
		f(prefix + e.name, e);
	for (const ArchiveEntry &e : folder.folders)
		each_file(a, e.key, prefix + e.name + "/", f);
}

std::string
listing(Archive &a)
{
	std::vector<std::string> lines;
	each_file(a, 0, "", [&](const std::string &path, const ArchiveEntry &e) {
		lines.push_back(line_of(path, member_bytes(a, e.key)));
	});
	std::sort(lines.begin(), lines.end());
	std::string out;
	for (const std::string &l : lines)
		out += l;
	return out;
}

std::string
problems_text(Archive &a)
{
	std::string out;
	for (const ArchiveProblem &p : archive_take_problems(a))
		out += (p.member.empty() ? "" : p.member + ": ") + p.reason +
		    "\n";
	return out;
}

// An archive file, open.
struct OpenArchive {
	FileHandle file = no_file;
	ArchiveHandle archive;
	std::string reason;

	explicit OpenArchive(const std::string &path)
	{
		file = file_open_read(path.c_str());
		if (file != no_file)
			archive = archive_open_file(file, file_size(file), reason);
	}
	~OpenArchive()
	{
		archive.reset();
		if (file != no_file)
			file_close(file);
	}
};

// Checks each archive that a folder made by NOMSEK_ARCHIVE_KEEP holds
// against the listing kept beside it.
TEST(Archive, KeptArchivesListAsMade)
{
	const char *dir = std::getenv("NOMSEK_ARCHIVE_FIXTURES");
	if (dir == nullptr)
		GTEST_SKIP() << "NOMSEK_ARCHIVE_FIXTURES is not set";
	int checked = 0;
	for (const auto &entry : std::filesystem::directory_iterator(dir)) {
		std::string path = entry.path().string();
		if (entry.path().extension() == ".expected")
			continue;
		Bytes expected = read_file(path + ".expected");
		SCOPED_TRACE(path);
		OpenArchive open(path);
		ASSERT_TRUE(open.archive) << open.reason;
		EXPECT_EQ(listing(*open.archive),
		    std::string(expected.begin(), expected.end()));
		EXPECT_EQ(problems_text(*open.archive), "");
		checked++;
	}
	EXPECT_GT(checked, 10);
}

TEST(Archive, NamesArchivesAnswerTo)
{
	for (const char *name : {"A.ZIP", "a.zip", "x.7z", "SET.TAR", "s.tgz",
	    "s.tar.gz", "s.TAR.BZ2", "s.tar.xz", "d.cab", "o.LZH", "o.lha"})
		EXPECT_TRUE(archive_name(name)) << name;
	for (const char *name : {"A.STY", "zip", "A.GZ", "A.EXE", "A.ZIP.TXT",
	    "A.BZ2", ".ZIPX"})
		EXPECT_FALSE(archive_name(name)) << name;
}

TEST(Archive, BytesThatAreNoArchive)
{
	std::string reason;
	Bytes text = counting_bytes(5000);
	EXPECT_FALSE(archive_open_bytes(text.data(), text.size(), reason));
	EXPECT_FALSE(reason.empty());
	EXPECT_FALSE(archive_open_bytes(nullptr, 0, reason));
}

#ifndef _WIN32
} // namespace
#include "tests/fixture_archive.h"
namespace {

std::string
made_once(const ArchiveRecipe &recipe)
{
	std::string path = made_once(NOMSEK_ARCHIVE_CACHE, recipe);
	EXPECT_NE(path, "") << recipe.command;
	return path;
}

// The files that go into the archives: keyboard files of every size a
// read meets (empty, under one step, several steps, many blocks), in
// folders, and a file of another kind.
std::vector<std::pair<std::string, Bytes>>
input_files()
{
	std::vector<StyleEntry> styles;
	for (int i = 0; i < 6; i++)
		styles.push_back({"STYLE " + std::to_string(i), {}});
	return {
	    {"SETS/TANGO/MINE.STY", style_file(styles)},
	    {"SETS/PIANO.PCG", program_set_file({"GRAND", "UPRIGHT"})},
	    {"README.TXT", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
	    {"EMPTY.SNG", {}},
	    {"A/B/C/BIG.BSQ", counting_bytes(300000)},
	};
}

std::string
expected_listing(const std::vector<std::pair<std::string, Bytes>> &files)
{
	std::vector<std::string> lines;
	for (const auto &[path, bytes] : files)
		lines.push_back(line_of(path, bytes));
	std::sort(lines.begin(), lines.end());
	std::string out;
	for (const std::string &l : lines)
		out += l;
	return out;
}

// The member at path (parts joined by '/'), or -1.
int64_t
member_at(Archive &a, const std::string &path)
{
	int64_t found = -1;
	each_file(a, 0, "", [&](const std::string &p, const ArchiveEntry &e) {
		if (p == path)
			found = e.key;
	});
	return found;
}

void
write_tree(const TempDir &dir, const std::string &base,
    const std::vector<std::pair<std::string, Bytes>> &files)
{
	for (const auto &[path, bytes] : files) {
		std::filesystem::path p = dir.at(base + "/" + path);
		std::filesystem::create_directories(p.parent_path());
		write_file(p.string(), bytes);
	}
}

// With NOMSEK_ARCHIVE_KEEP set, leaves the archive in that folder as name,
// with the listing it must give.
void
keep(const std::string &path, const std::string &name,
    const std::string &expected)
{
	const char *dir = std::getenv("NOMSEK_ARCHIVE_KEEP");
	if (dir == nullptr)
		return;
	std::filesystem::copy_file(path, std::string(dir) + "/" + name,
	    std::filesystem::copy_options::overwrite_existing);
	write_file(std::string(dir) + "/" + name + ".expected",
	    Bytes(expected.begin(), expected.end()));
}

struct Maker {
	const char *name;  // the archive's file name
	const char *tool;
	const char *command;  // run in the input folder; OUT is the archive
};

const Maker makers[] = {
    {"info.zip", "zip", "zip -q -r OUT SETS README.TXT EMPTY.SNG A"},
    {"stored.zip", "zip", "zip -q -0 -r OUT SETS README.TXT EMPTY.SNG A"},
    {"bsdtar.zip", "bsdtar", "bsdtar -c --format zip -f OUT *"},
    {"bsdtar.7z", "bsdtar", "bsdtar -c --format 7zip -f OUT *"},
    {"plain.tar", "bsdtar", "bsdtar -cf OUT *"},
    {"gzip.tar.gz", "bsdtar", "bsdtar -czf OUT *"},
    {"bzip2.tar.bz2", "bsdtar", "bsdtar -cjf OUT *"},
    {"xz.tar.xz", "bsdtar", "bsdtar -cJf OUT *"},
    {"solid.7z", "7z", "7z a -bd -y -ms=on OUT *"},
    {"notsolid.7z", "7z", "7z a -bd -y -ms=off OUT *"},
    {"seven.zip", "7z", "7z a -bd -y -tzip OUT *"},
    {"mszip.cab", "gcab", "gcab -c -z OUT SETS/TANGO/MINE.STY "
        "SETS/PIANO.PCG README.TXT EMPTY.SNG A/B/C/BIG.BSQ"},
    {"stored.cab", "gcab", "gcab -c OUT SETS/TANGO/MINE.STY "
        "SETS/PIANO.PCG README.TXT EMPTY.SNG A/B/C/BIG.BSQ"},
    {"lha.lzh", "lha", "lha -aq OUT SETS README.TXT EMPTY.SNG A"},
};

// Makes the archive of the input files with the maker; its path, or empty
// when the tool is missing.
std::string
make_archive(const TempDir &dir, const Maker &maker)
{
	if (!have_tool(maker.tool))
		return "";
	if (!std::filesystem::exists(dir.at("in")))
		write_tree(dir, "in", input_files());
	std::string out = dir.at(maker.name);
	EXPECT_TRUE(run_in(dir.at("in"), replaced(maker.command, out)))
	    << maker.command;
	return out;
}

TEST(ArchiveTools, EachListsTheFilesThatWentIn)
{
	TempDir dir;
	std::string expected = expected_listing(input_files());
	for (const Maker &maker : makers) {
		SCOPED_TRACE(maker.name);
		std::string path = make_archive(dir, maker);
		if (path.empty()) {
			ADD_FAILURE() << maker.tool << " is not installed";
			continue;
		}
		OpenArchive open(path);
		ASSERT_TRUE(open.archive) << open.reason;
		EXPECT_EQ(listing(*open.archive), expected);
		EXPECT_EQ(problems_text(*open.archive), "");
		// The same from memory.
		Bytes bytes = read_file(path);
		std::string reason;
		ArchiveHandle a = archive_open_bytes(bytes.data(), bytes.size(),
		    reason);
		ASSERT_TRUE(a) << reason;
		EXPECT_EQ(listing(*a), expected);
		keep(path, maker.name, expected);
	}
}

// A folder's files, then its folders, each in byte order, with the
// folders that only the members' paths name.
TEST(ArchiveTools, FoldersInByteOrder)
{
	TempDir dir;
	write_tree(dir, "in", {{"b.STY", {1}}, {"B.STY", {2}}, {"a/x.PCG", {3}},
	    {"Z/y.PCG", {4}}, {"_.ARR", {5}}, {"Z/Q/z.SNG", {6}}});
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q -r -D ../t.zip b.STY B.STY "
	    "a Z _.ARR"));
	OpenArchive open(dir.at("t.zip"));
	ASSERT_TRUE(open.archive) << open.reason;
	const ArchiveFolder &top = archive_folder(*open.archive, 0);
	std::vector<std::string> names;
	for (const ArchiveEntry &e : top.files)
		names.push_back(e.name);
	for (const ArchiveEntry &e : top.folders)
		names.push_back(e.name + "/");
	EXPECT_EQ(names, (std::vector<std::string>{"B.STY", "_.ARR", "b.STY",
	    "Z/", "a/"}));
	const ArchiveFolder &z = archive_folder(*open.archive,
	    top.folders[0].key);
	ASSERT_EQ(z.files.size(), 1u);
	EXPECT_EQ(z.files[0].name, "y.PCG");
	EXPECT_EQ(z.files[0].size, 1);
	ASSERT_EQ(z.folders.size(), 1u);
	EXPECT_EQ(z.folders[0].name, "Q");
}

// A stored ZIP member whose last bytes are changed: read in part its CRC
// is not checked and nothing is said; read to its end, the mismatch is
// said as damage.
TEST(ArchiveTools, CrcCheckedOnlyOfMembersReadToTheEnd)
{
	TempDir dir;
	Bytes big(100000);
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<unsigned char>(i * 7);
	write_tree(dir, "in", {{"BIG.PCG", big}});
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q -0 ../s.zip BIG.PCG"));
	Bytes z = read_file(dir.at("s.zip"));
	auto at = std::search(z.begin(), z.end(), big.begin(), big.end());
	ASSERT_NE(at, z.end());
	*(at + static_cast<ptrdiff_t>(big.size()) - 10) ^= 0xFF;
	std::string reason;
	ArchiveHandle a = archive_open_bytes(z.data(), z.size(), reason);
	ASSERT_TRUE(a) << reason;
	int64_t m = member_at(*a, "BIG.PCG");
	ASSERT_GE(m, 0);
	unsigned char buffer[4096];
	EXPECT_EQ(archive_member_read(*a, static_cast<uint32_t>(m), 0, buffer,
	    sizeof buffer), sizeof buffer);
	EXPECT_EQ(problems_text(*a), "");
	member_bytes(*a, static_cast<uint32_t>(m), 4096);
	EXPECT_NE(problems_text(*a).find("damaged (ZIP bad CRC: "),
	    std::string::npos);
}

// Members read in an order unlike the archive's, and in pieces at odd
// offsets, give the same bytes in every kind of archive.
TEST(ArchiveTools, MembersReadInAnyOrder)
{
	TempDir dir;
	auto files = input_files();
	for (const Maker &maker : makers) {
		SCOPED_TRACE(maker.name);
		std::string path = make_archive(dir, maker);
		if (path.empty())
			continue;
		OpenArchive open(path);
		ASSERT_TRUE(open.archive) << open.reason;
		Archive &a = *open.archive;
		// The head of each, last first; then the rest of each.
		std::vector<std::pair<int64_t, const Bytes *>> members;
		for (auto it = files.rbegin(); it != files.rend(); ++it) {
			int64_t m = member_at(a, it->first);
			ASSERT_GE(m, 0) << it->first;
			members.push_back({m, &it->second});
			unsigned char head[100];
			size_t n = archive_member_read(a, static_cast<uint32_t>(m),
			    0, head, sizeof head);
			ASSERT_EQ(n, std::min<size_t>(100, it->second.size()));
			EXPECT_TRUE(std::equal(head, head + n, it->second.begin()));
		}
		// Read ahead, in the archive's order, they stay the same.
		std::vector<uint32_t> keys;
		for (const auto &member : members)
			keys.push_back(static_cast<uint32_t>(member.first));
		archive_read_ahead(a, keys, 5000);
		for (const auto &[m, bytes] : members) {
			unsigned char piece[777];
			for (uint64_t at : {uint64_t{299000}, uint64_t{2047},
			    uint64_t{5}}) {
				size_t n = archive_member_read(a,
				    static_cast<uint32_t>(m), at, piece,
				    sizeof piece);
				size_t want = at >= bytes->size() ? 0 :
				    std::min<size_t>(sizeof piece,
				    bytes->size() - at);
				ASSERT_EQ(n, want) << at;
				EXPECT_TRUE(std::equal(piece, piece + n,
				    bytes->begin() + static_cast<ptrdiff_t>(at)));
			}
		}
		size_t length;
		int64_t big = member_at(a, "A/B/C/BIG.BSQ");
		const unsigned char *whole = archive_member_bytes(a,
		    static_cast<uint32_t>(big), length);
		ASSERT_NE(whole, nullptr);
		EXPECT_EQ(Bytes(whole, whole + length), files.back().second);
		archive_member_release(a, static_cast<uint32_t>(big));
		EXPECT_EQ(member_bytes(a, static_cast<uint32_t>(big), 65536),
		    files.back().second);
		EXPECT_EQ(problems_text(a), "");
	}
}

// The path as a member's name, as Info-ZIP zip keeps it: the bytes of
// the file's name on disk, without the UTF-8 mark.
TEST(ArchiveTools, NamesWithoutTheMarkAreCodePage437UnlessUtf8)
{
	TempDir dir;
	// "café", "Ärger" and a box-drawing name, in code page 437, and
	// E0 80 80: UTF-8's overlong form of U+0000, which is no UTF-8.
	write_tree(dir, "in", {{"CAF\x82.STY", {1}}, {"\x8ERGER.PCG", {2}},
	    {"\xC9\xCD\xBB/\xE1.SNG", {3}}, {"\xE0\x80\x80.PCG", {4}}});
	ASSERT_TRUE(run_in(dir.at("in"), "LC_ALL=C zip -q -r ../dos.zip *"));
	// A name written in UTF-8 by a tool that sets no mark (Info-ZIP on
	// Linux) is UTF-8: bytes that are UTF-8 beyond ASCII are taken so.
	write_tree(dir, "utf8", {{"CAF\xC3\xA9.STY", {1}}});
	ASSERT_TRUE(run_in(dir.at("utf8"), "LC_ALL=C.UTF-8 zip -q ../u.zip *"));
	struct {
		const char *archive;
		std::vector<std::string> paths;
	} cases[] = {
	    {"dos.zip", {"CAFé.STY", "ÄRGER.PCG", "╔═╗/ß.SNG", "αÇÇ.PCG"}},
	    {"u.zip", {"CAF\xC3\xA9.STY"}},
	};
	for (const auto &c : cases) {
		OpenArchive open(dir.at(c.archive));
		ASSERT_TRUE(open.archive) << open.reason;
		keep(dir.at(c.archive), std::string("cp437-") + c.archive,
		    listing(*open.archive));
		std::vector<std::string> paths;
		each_file(*open.archive, 0, "",
		    [&](const std::string &p, const ArchiveEntry &) {
			paths.push_back(p);
		});
		std::sort(paths.begin(), paths.end());
		auto want = c.paths;
		std::sort(want.begin(), want.end());
		EXPECT_EQ(paths, want) << c.archive;
	}
}

// Names with the UTF-8 mark (ZIP by bsdtar and 7z), and formats whose
// names are always Unicode (7z), are taken as they are.
TEST(ArchiveTools, NamesWithTheMarkAreTakenAsTheyAre)
{
	TempDir dir;
	write_tree(dir, "in", {{"CAF\xC3\xA9.STY", {1}},
	    {"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x84.PCG", {2}}});
	const char *commands[] = {
	    "LC_ALL=C.UTF-8 bsdtar -c --format zip -f ../b.zip *",
	    "LC_ALL=C.UTF-8 7z a -bd -y -tzip ../s.zip *",
	    "LC_ALL=C.UTF-8 7z a -bd -y ../s.7z *",
	    "LC_ALL=C.UTF-8 bsdtar -czf ../t.tgz *",
	};
	for (const char *command : commands) {
		ASSERT_TRUE(run_in(dir.at("in"), command)) << command;
	}
	for (const char *name : {"b.zip", "s.zip", "s.7z", "t.tgz"}) {
		OpenArchive open(dir.at(name));
		ASSERT_TRUE(open.archive) << open.reason;
		EXPECT_GE(member_at(*open.archive, "CAFé.STY"), 0) << name;
		EXPECT_GE(member_at(*open.archive, "日本/Ä.PCG"), 0) << name;
		EXPECT_EQ(problems_text(*open.archive), "") << name;
		keep(dir.at(name), std::string("utf8-") + name,
		    listing(*open.archive));
	}
}

std::vector<std::string>
paths_under(const std::string &dir)
{
	std::vector<std::string> all;
	for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
		all.push_back(e.path().string());
	std::sort(all.begin(), all.end());
	return all;
}

// "../x", "/etc/x" and "C:\x" are names inside the archive, and reading
// them writes nothing.
TEST(ArchiveTools, PathsThatLeaveTheArchiveAreOnlyNames)
{
	TempDir dir;
	write_tree(dir, "in", {{"UP.STY", {1}}, {"ABS.STY", {2}},
	    {"C:\\WIN.STY", {3}}, {"DOT.STY", {4}}});
	ASSERT_TRUE(run_in(dir.at("in"),
	    "bsdtar -cf ../t.tar -P -s '|^UP|../../UP|' -s '|^ABS|/etc/ABS|' "
	    "-s '|^DOT|./a/./../DOT|' UP.STY ABS.STY 'C:\\WIN.STY' DOT.STY && "
	    "bsdtar -c --format zip -f ../t.zip -P -s '|^UP|../../UP|' "
	    "-s '|^ABS|/etc/ABS|' UP.STY ABS.STY 'C:\\WIN.STY' DOT.STY"));
	std::vector<std::string> before = paths_under(dir.path);
	for (const char *name : {"t.tar", "t.zip"}) {
		OpenArchive open(dir.at(name));
		ASSERT_TRUE(open.archive) << open.reason;
		Archive &a = *open.archive;
		std::map<std::string, Bytes> seen;
		each_file(a, 0, "", [&](const std::string &p, const ArchiveEntry &e) {
			seen[p] = member_bytes(a, e.key);
		});
		std::map<std::string, Bytes> want = {{"UP.STY", {1}},
		    {"etc/ABS.STY", {2}}, {"C:/WIN.STY", {3}}, {"DOT.STY", {4}}};
		EXPECT_EQ(seen, want) << name;
	}
	EXPECT_EQ(paths_under(dir.path), before);
	EXPECT_FALSE(std::filesystem::exists("/etc/ABS.STY"));
}

// Every cut of every kind of archive opens or is refused with a reason;
// what it lists is among what went in, and what it reads of a member is
// the start of that member's bytes.
TEST(ArchiveTools, CutShortAtManyLengths)
{
	TempDir dir;
	std::map<std::string, Bytes> files;
	for (const auto &[path, bytes] : input_files())
		files[path] = bytes;
	for (const Maker &maker : makers) {
		std::string path = make_archive(dir, maker);
		if (path.empty())
			continue;
		Bytes whole = read_file(path);
		std::vector<size_t> lengths;
		for (size_t n = 0; n < 600 && n < whole.size(); n += 7)
			lengths.push_back(n);
		for (size_t n = 600; n < whole.size(); n += whole.size() / 60 + 1)
			lengths.push_back(n);
		lengths.push_back(whole.size() - 1);
		for (size_t n : lengths) {
			SCOPED_TRACE(std::string(maker.name) + " cut at " +
			    std::to_string(n));
			Bytes cut(whole.begin(), whole.begin() +
			    static_cast<ptrdiff_t>(n));
			std::string reason;
			ArchiveHandle a = archive_open_bytes(cut.data(), cut.size(),
			    reason);
			if (!a) {
				EXPECT_FALSE(reason.empty());
				continue;
			}
			each_file(*a, 0, "", [&](const std::string &p,
			    const ArchiveEntry &e) {
				auto it = files.find(p);
				ASSERT_NE(it, files.end()) << p;
				Bytes got = member_bytes(*a, e.key, 4096);
				ASSERT_LE(got.size(), it->second.size()) << p;
				EXPECT_TRUE(std::equal(got.begin(), got.end(),
				    it->second.begin())) << p;
			});
			archive_take_problems(*a);
		}
	}
}

// Where a ZIP's local headers and central directory entries state their
// members' uncompressed sizes (a search for their signatures).
std::vector<size_t>
uncompressed_size_fields(const Bytes &z)
{
	std::vector<size_t> fields;
	for (size_t i = 0; i + 46 < z.size(); i++)
		if (z[i] == 'P' && z[i + 1] == 'K' &&
		    ((z[i + 2] == 3 && z[i + 3] == 4) ||
		    (z[i + 2] == 1 && z[i + 3] == 2)))
			fields.push_back(i + (z[i + 2] == 3 ? 22 : 24));
	return fields;
}

// A DOS program in front of the archive, as self-extracting archives
// have: ZIP with its offsets adjusted by zip -A or not, and LHA.
TEST(ArchiveTools, SelfExtractingStubsArePassedOver)
{
	TempDir dir;
	write_tree(dir, "in", {{"SET/A.STY", {'h', 'i'}}});
	ASSERT_TRUE(run_in(dir.at("in"),
	    "{ printf MZ; head -c 3000 /dev/zero; } > ../stub && "
	    "zip -q -r ../x.zip SET && lha -aq ../x.lzh SET && "
	    "cat ../stub ../x.zip > ../raw.exe && "
	    "cat ../stub ../x.zip > ../adjusted.exe && zip -q -A ../adjusted.exe && "
	    "cat ../stub ../x.lzh > ../lha.exe"));
	for (const char *name : {"raw.exe", "adjusted.exe", "lha.exe"}) {
		OpenArchive open(dir.at(name));
		ASSERT_TRUE(open.archive) << name << ": " << open.reason;
		EXPECT_EQ(listing(*open.archive),
		    expected_listing({{"SET/A.STY", {'h', 'i'}}})) << name;
	}
}

// Sizes that the headers state and the bytes do not bear out.
TEST(ArchiveTools, StatedSizesThatLie)
{
	TempDir dir;
	Bytes content = counting_bytes(40000);
	write_tree(dir, "in", {{"S.STY", content}});
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q -0 ../stored.zip S.STY && "
	    "zip -q ../deflated.zip S.STY && bsdtar -cf ../t.tar S.STY"));
	// The uncompressed size of the ZIP's member, in its local header (at
	// 22) and its central directory entry (20 bytes into it).
	auto zip_with_size = [&](const char *name, uint32_t size) {
		Bytes z = read_file(dir.at(name));
		for (size_t at : uncompressed_size_fields(z))
			for (int i = 0; i < 4; i++)
				z[at + static_cast<size_t>(i)] =
				    static_cast<unsigned char>(size >> (8 * i));
		return z;
	};
	// The size in a tar header: octal, at 124.
	auto tar_with_size = [&](const char *octal) {
		Bytes t = read_file(dir.at("t.tar"));
		std::memcpy(&t[124], octal, 12);
		unsigned sum = 0;
		std::memset(&t[148], ' ', 8);
		for (size_t i = 0; i < 512; i++)
			sum += t[i];
		std::snprintf(reinterpret_cast<char *>(&t[148]), 8, "%06o", sum);
		return t;
	};
	std::vector<std::pair<std::string, Bytes>> cases = {
	    {"stored, said smaller", zip_with_size("stored.zip", 1000)},
	    {"stored, said larger", zip_with_size("stored.zip", 4000000)},
	    {"deflated, said smaller", zip_with_size("deflated.zip", 1000)},
	    {"deflated, said larger", zip_with_size("deflated.zip", 4000000)},
	    {"deflated, said over the limit",
	        zip_with_size("deflated.zip", 0x7FFFFFFF)},
	    {"tar, said larger", tar_with_size("00000777777")},
	    {"tar, said smaller", tar_with_size("00000001000")},
	};
	for (const auto &[what, bytes] : cases) {
		SCOPED_TRACE(what);
		std::string reason;
		ArchiveHandle a = archive_open_bytes(bytes.data(), bytes.size(),
		    reason);
		if (!a)
			continue;
		int64_t m = member_at(*a, "S.STY");
		if (m < 0)
			continue;
		Bytes got = member_bytes(*a, static_cast<uint32_t>(m), 8192);
		EXPECT_LE(got.size(), archive_member_limit);
		// What is read is the content, as far as it goes.
		size_t same = std::min(got.size(), content.size());
		EXPECT_TRUE(std::equal(got.begin(), got.begin() +
		    static_cast<ptrdiff_t>(same), content.begin()));
		archive_take_problems(*a);
	}
}

// 2 GiB of zeros in a ZIP of a few MB: the member is not read, the other
// is; said once, however often it is asked for.
TEST(ArchiveTools, BombMemberIsNotRead)
{
	std::string path = made_once(bomb_zip);
	OpenArchive open(path);
	ASSERT_TRUE(open.archive) << open.reason;
	Archive &a = *open.archive;
	int64_t bomb = member_at(a, "-"), small = member_at(a, "S.STY");
	ASSERT_GE(bomb, 0);
	ASSERT_GE(small, 0);
	unsigned char buffer[4096];
	EXPECT_EQ(archive_member_read(a, static_cast<uint32_t>(bomb), 0, buffer,
	    sizeof buffer), 0u);
	size_t length;
	EXPECT_EQ(archive_member_bytes(a, static_cast<uint32_t>(bomb), length),
	    nullptr);
	EXPECT_EQ(member_bytes(a, static_cast<uint32_t>(small)),
	    (Bytes{'s', 'm', 'a', 'l', 'l', '\n'}));
	EXPECT_EQ(problems_text(a), "-: larger than 64 MiB, not read\n");
}

// The same bomb with its sizes said small: the reading stops at the
// member limit.
TEST(ArchiveTools, BombWithLyingSizesStopsAtTheLimit)
{
	std::string path = made_once(bomb_zip);
	Bytes z = read_file(path);
	for (size_t at : uncompressed_size_fields(z))
		if (z[at] == 0 && z[at + 1] == 0 && z[at + 2] == 0 &&
		    z[at + 3] == 0x80) {  // 2 GiB, said as 4 KiB
			z[at + 3] = 0;
			z[at + 1] = 0x10;
		}
	std::string reason;
	ArchiveHandle a = archive_open_bytes(z.data(), z.size(), reason);
	ASSERT_TRUE(a) << reason;
	int64_t bomb = member_at(*a, "-");
	ASSERT_GE(bomb, 0);
	Bytes got = member_bytes(*a, static_cast<uint32_t>(bomb), 1 << 20);
	EXPECT_LE(got.size(), archive_member_limit);
	EXPECT_NE(problems_text(*a), "");
}

// Archives inside an archive, each of 60 MiB of zeros, compressed twice:
// once all of them have decompressed to more than the budget the outer
// one's size allows, nothing more is read, and that is said once.
TEST(ArchiveTools, ArchivesInsideCountAgainstTheLimit)
{
	std::string path = made_once(nested_bomb_zip);
	OpenArchive open(path);
	ASSERT_TRUE(open.archive) << open.reason;
	Archive &outer = *open.archive;
	const ArchiveFolder &top = archive_folder(outer, 0);
	ASSERT_EQ(top.files.size(), 20u);
	size_t whole = 0;
	std::string problems;
	for (const ArchiveEntry &e : top.files) {
		std::string reason;
		ArchiveHandle inner = archive_open_member(outer, e.key, reason);
		if (!inner)
			break;
		int64_t m = member_at(*inner, "Z.PCG");
		ASSERT_GE(m, 0);
		size_t length;
		if (archive_member_bytes(*inner, static_cast<uint32_t>(m),
		    length) != nullptr && length == 60u << 20)
			whole++;
		problems += problems_text(*inner);
		archive_member_release(*inner, static_cast<uint32_t>(m));
		inner.reset();
		archive_member_release(outer, e.key);
	}
	uint64_t allowed = budget_base + budget_per_byte *
	    std::filesystem::file_size(path);
	EXPECT_EQ(whole, allowed / (60u << 20));
	EXPECT_EQ(problems, "more than " + std::to_string(allowed) +
	    " bytes decompressed, read no further\n");
}

// A one-pass archive: a member over the limit is not kept, and the
// members after it are.
TEST(ArchiveTools, OnePassPassesOverALargeMember)
{
	std::string path = made_once(large_tgz);
	OpenArchive open(path);
	ASSERT_TRUE(open.archive) << open.reason;
	Archive &a = *open.archive;
	unsigned char buffer[10];
	EXPECT_EQ(archive_member_read(a,
	    static_cast<uint32_t>(member_at(a, "A.PCG")), 0, buffer, 10), 0u);
	EXPECT_EQ(member_bytes(a, static_cast<uint32_t>(member_at(a, "B.STY"))),
	    (Bytes{'a', 'f', 't', 'e', 'r', '\n'}));
	EXPECT_EQ(problems_text(a), "A.PCG: larger than 64 MiB, not read\n");
}

// A member of exactly the limit is read whole; one of a byte more is not
// decompressed, nor anything kept of it.  The zeros that fill the
// members are holes on the disk.
TEST(ArchiveTools, MemberOfExactlyTheLimit)
{
	TempDir dir;
	const Bytes start = program_set_file({"Edge"});
	write_padded_file(dir.at("E.PCG"), start, archive_member_limit);
	write_padded_file(dir.at("O.PCG"), start, archive_member_limit + 1);
	ASSERT_TRUE(run_in(dir.path, "zip -q -9 l.zip E.PCG O.PCG && "
	    "bsdtar --no-read-sparse -czf l.tgz E.PCG O.PCG && "
	    "rm E.PCG O.PCG"));
	for (const char *name : {"l.zip", "l.tgz"}) {
		SCOPED_TRACE(name);
		OpenArchive open(dir.at(name));
		ASSERT_TRUE(open.archive) << open.reason;
		Archive &a = *open.archive;
		int64_t exact = member_at(a, "E.PCG"), over = member_at(a, "O.PCG");
		ASSERT_GE(exact, 0);
		ASSERT_GE(over, 0);
		size_t length;
		const unsigned char *bytes = archive_member_bytes(a,
		    static_cast<uint32_t>(exact), length);
		ASSERT_NE(bytes, nullptr) << problems_text(a);
		ASSERT_EQ(length, archive_member_limit);
		EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes));
		EXPECT_EQ(std::count(bytes + start.size(), bytes + length, 0),
		    static_cast<ptrdiff_t>(length - start.size()));
		archive_member_release(a, static_cast<uint32_t>(exact));
		EXPECT_EQ(problems_text(a), "");
		archive_take_work(a);
		EXPECT_EQ(archive_member_bytes(a, static_cast<uint32_t>(over),
		    length), nullptr);
		unsigned char buffer[16];
		EXPECT_EQ(archive_member_read(a, static_cast<uint32_t>(over), 0,
		    buffer, sizeof buffer), 0u);
		EXPECT_EQ(archive_take_work(a).decompressed, 0u);
		EXPECT_EQ(problems_text(a), "O.PCG: larger than 64 MiB, not read\n");
	}
}

// 1,000 archives, each inside the next: each is read from memory, and
// the innermost file is reached.  The first levels are opened as members
// of their parents, all open at once.
TEST(ArchiveTools, ThousandLevelsInside)
{
	std::string path = made_once(deep_zip);
	Bytes bytes = read_file(path);
	int levels = 0;
	for (;;) {
		std::string reason;
		ArchiveHandle a = archive_open_bytes(bytes.data(), bytes.size(),
		    reason);
		ASSERT_TRUE(a) << reason;
		int64_t inner = member_at(*a, "l.zip");
		if (inner < 0) {
			EXPECT_EQ(member_bytes(*a, static_cast<uint32_t>(
			    member_at(*a, "L.STY"))), (Bytes{'d', 'e', 'e', 'p',
			    '\n'}));
			break;
		}
		size_t length;
		const unsigned char *p = archive_member_bytes(*a,
		    static_cast<uint32_t>(inner), length);
		ASSERT_NE(p, nullptr);
		bytes.assign(p, p + length);
		levels++;
	}
	EXPECT_EQ(levels, 999);

	std::vector<ArchiveHandle> chain;
	OpenArchive open(path);
	ASSERT_TRUE(open.archive) << open.reason;
	Archive *at = open.archive.get();
	for (int i = 0; i < 50; i++) {
		std::string reason;
		chain.push_back(archive_open_member(*at,
		    static_cast<uint32_t>(member_at(*at, "l.zip")), reason));
		ASSERT_TRUE(chain.back()) << reason;
		at = chain.back().get();
	}
	while (!chain.empty())
		chain.pop_back();
}

// Encrypted members are not read, and said so once; the plain members
// beside them are read.
TEST(ArchiveTools, EncryptedMembers)
{
	TempDir dir;
	write_tree(dir, "in", {{"SECRET.STY", {1, 2, 3}}, {"OPEN.PCG", {4}}});
	ASSERT_TRUE(run_in(dir.at("in"),
	    "zip -q -P pass ../z.zip SECRET.STY && zip -q ../z.zip OPEN.PCG && "
	    "7z a -bd -y -ppass -mhe=off ../s.7z SECRET.STY && "
	    "7z a -bd -y ../s.7z OPEN.PCG && "
	    "7z a -bd -y -tzip -ppass -mem=AES256 ../a.zip SECRET.STY && "
	    "7z a -bd -y -tzip ../a.zip OPEN.PCG && "
	    "7z a -bd -y -ppass -mhe=on ../h.7z SECRET.STY"));
	for (const char *name : {"z.zip", "s.7z", "a.zip"}) {
		SCOPED_TRACE(name);
		OpenArchive open(dir.at(name));
		ASSERT_TRUE(open.archive) << open.reason;
		Archive &a = *open.archive;
		int64_t secret = member_at(a, "SECRET.STY");
		ASSERT_GE(secret, 0);
		unsigned char buffer[10];
		for (int i = 0; i < 2; i++)
			EXPECT_EQ(archive_member_read(a,
			    static_cast<uint32_t>(secret), 0, buffer, 10), 0u);
		EXPECT_EQ(member_bytes(a,
		    static_cast<uint32_t>(member_at(a, "OPEN.PCG"))), Bytes{4});
		EXPECT_EQ(problems_text(a), "SECRET.STY: encrypted, not read\n");
	}
	// Names encrypted too: nothing can be listed.
	OpenArchive open(dir.at("h.7z"));
	if (open.archive) {
		EXPECT_EQ(archive_folder(*open.archive, 0).files.size(), 0u);
		EXPECT_NE(problems_text(*open.archive), "");
	} else {
		EXPECT_FALSE(open.reason.empty());
	}
}

// A 7z's header length, as its start header gives it for a header
// stored plain and as its streams give it for one stored packed: the
// same for the same members; bytes that are no 7z, or cut before their
// header, give none.
TEST(ArchiveTools, SevenZipHeaderLengths)
{
	TempDir dir;
	std::vector<std::pair<std::string, Bytes>> files;
	for (int i = 0; i < 200; i++)
		files.emplace_back("SET" + std::to_string(i) + ".PCG",
		    program_set_file({"Name" + std::to_string(i)}));
	write_tree(dir, "in", files);
	ASSERT_TRUE(run_in(dir.at("in"), "7z a -bd -y -mhc=off ../plain.7z . "
	    "&& 7z a -bd -y -mhc=on ../packed.7z . && "
	    "bsdtar --format 7zip -cf ../bsdtar.7z ."));
	auto length = [](const Bytes &bytes) {
		return seven_zip_header_length([&bytes](int64_t at,
		    unsigned char *buffer, size_t n) {
			size_t from = static_cast<size_t>(std::min<int64_t>(at,
			    static_cast<int64_t>(bytes.size())));
			size_t got = std::min(n, bytes.size() - from);
			std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(
			    from), got, buffer);
			return got;
		});
	};
	Bytes plain = read_file(dir.at("plain.7z"));
	uint64_t stated = 0;
	for (int i = 7; i >= 0; i--)
		stated = stated << 8 | plain[20 + static_cast<size_t>(i)];
	EXPECT_EQ(length(plain), stated);
	EXPECT_GT(stated, 200u * 2 * std::strlen("SET100.PCG"));
	EXPECT_EQ(length(read_file(dir.at("packed.7z"))), stated);
	uint64_t bsdtar = length(read_file(dir.at("bsdtar.7z")));
	EXPECT_GT(bsdtar, 200u * 2 * std::strlen("SET100.PCG"));
	EXPECT_LT(bsdtar, uint64_t{1} << 20);
	EXPECT_EQ(length(read_file(dir.at("in/SET1.PCG"))), 0u);
	Bytes packed = read_file(dir.at("packed.7z"));
	for (size_t cut = 0; cut < packed.size(); cut += 7) {
		Bytes part(packed.begin(), packed.begin() +
		    static_cast<std::ptrdiff_t>(cut));
		uint64_t got = length(part);
		EXPECT_TRUE(got == 0 || got == stated) << cut;
	}
}

// 100,000 members in one folder: listed in order, and read in the
// archive's order.
TEST(ArchiveTools, HundredThousandMembers)
{
	std::string path = made_once(many_zip);
	OpenArchive open(path);
	ASSERT_TRUE(open.archive) << open.reason;
	Archive &a = *open.archive;
	const ArchiveFolder &top = archive_folder(a, 0);
	ASSERT_EQ(top.files.size(), 100000u);
	EXPECT_EQ(top.files.front().name, "000001.STY");
	EXPECT_EQ(top.files.back().name, "100000.STY");
	EXPECT_TRUE(std::is_sorted(top.files.begin(), top.files.end(),
	    [](const ArchiveEntry &x, const ArchiveEntry &y) {
		    return x.name < y.name;
	    }));
	std::vector<uint32_t> keys;
	for (const ArchiveEntry &e : top.files)
		keys.push_back(e.key);
	std::sort(keys.begin(), keys.end());
	unsigned char buffer[8];
	size_t total = 0;
	for (uint32_t k : keys)
		total += archive_member_read(a, k, 0, buffer, sizeof buffer);
	EXPECT_EQ(total, 5u);
	EXPECT_EQ(problems_text(a), "");
}

#endif

} // namespace
