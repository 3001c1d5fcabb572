/*
 * End to end: archives searched where they lie.  Each archive the real
 * tools make lists as the same files unpacked into a folder; archives
 * inside archives, their order among files and folders, their names; and
 * hostile archives (damaged, cut short, encrypted, too large, a bomb, too
 * deeply nested, very many members) said exactly, with status 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_archive.h"
#include "tests/harness.h"
#include "volume/budget.h"

namespace {

// Writes a file of the tree at path, making its folders.
void
put(const TempDir &dir, const std::string &path, const Bytes &bytes)
{
	std::filesystem::create_directories(
	    std::filesystem::path(dir.at(path)).parent_path());
	dir.write(path, bytes);
}

// The listing with every "from" in its paths written as "to".
std::string
renamed(std::string listing, const std::string &from, const std::string &to)
{
	for (size_t at = listing.find(from); at != std::string::npos;
	    at = listing.find(from, at + to.size()))
		listing.replace(at, from.size(), to);
	return listing;
}

// The text without its lines that hold what.
std::string
without_lines(const std::string &text, const std::string &what)
{
	std::string out;
	for (size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		end = end == std::string::npos ? text.size() : end + 1;
		std::string line = text.substr(at, end - at);
		if (line.find(what) == std::string::npos)
			out += line;
		at = end;
	}
	return out;
}

// A path as the walk writes it: the mask's own text as typed, and the
// names found behind it, here joined by '|', with the walk's separator.
std::string
found(const std::string &path)
{
	return renamed(path, "|", walk_separator());
}

// The tree the archives are made of: the examples in two folders, and a
// name beyond ASCII.
void
write_set(const TempDir &dir)
{
	std::filesystem::create_directories(dir.at("in/SETS/TANGO"));
	std::filesystem::create_directories(dir.at("in/SETS/POP"));
	write_examples(dir.at("in/SETS/TANGO"));
	put(dir, "in/SETS/POP/CAF\xC3\x89.PCG",
	    program_set_file({"Cafe", "Bar"}));
	put(dir, "in/SETS/POP/HITS.STY", style_file({{"Hit One", {}}}));
	put(dir, "in/README.TXT", Bytes{'h', 'i', '\n'});
}

struct Maker {
	const char *name;
	const char *tool;
	const char *command;  // run in the tree; OUT is the archive
	bool beyond_ascii = true;  // it keeps the name beyond ASCII
};

const Maker makers[] = {
    {"info.zip", "zip", "zip -q -r OUT SETS README.TXT"},
    {"marked.zip", "zip", "zip -q -r -UN=UTF8 OUT SETS README.TXT"},
    {"bsdtar.zip", "bsdtar", "bsdtar -c --format zip -f OUT *"},
    {"bsdtar.7z", "bsdtar", "bsdtar -c --format 7zip -f OUT *"},
    {"t.tar.gz", "bsdtar", "bsdtar -czf OUT *"},
    {"t.tar.bz2", "bsdtar", "bsdtar -cjf OUT *"},
    {"t.tar.xz", "bsdtar", "bsdtar -cJf OUT *"},
    {"solid.7z", "7z", "7z a -bd -y -ms=on OUT *"},
    {"notsolid.7z", "7z", "7z a -bd -y -ms=off OUT *"},
    {"set.cab", "gcab", "find SETS README.TXT -type f | sort | "
        "xargs gcab -c -z OUT"},
    {"set.iso", "xorriso", "xorriso -as mkisofs -quiet -R -o OUT ."},
    {"set.cpio", "cpio", "find SETS README.TXT | sort | "
        "cpio --quiet -o -H newc > OUT"},
    // jlha writes names in Latin-1, neither code page 437 nor UTF-8.
    {"set.lzh", "lha", "lha -aq OUT SETS/TANGO SETS/POP/HITS.STY README.TXT",
        false},
};

TEST(Archives, ListAsTheSameFilesUnpacked)
{
	TempDir dir;
	write_set(dir);
	RunResult unpacked = run_nomsek_in(dir.path, {"-m", "in/**/*.*"});
	ASSERT_EQ(unpacked.status, 0) << unpacked.err;
	ASSERT_NE(unpacked.out.find("CAF\xC3\x89.PCG"), std::string::npos);
	for (const Maker &m : makers) {
		SCOPED_TRACE(m.name);
		if (!have_tool(m.tool))
			continue;
		ASSERT_TRUE(run_in(dir.at("in"), "LC_ALL=C.UTF-8 " +
		    replaced(m.command, dir.at(m.name))));
		for (const char *form : {"--csv", "-m"}) {
			std::vector<std::string> args = {"-m",
			    std::string(m.name) + "/**/*.*"};
			if (std::string(form) == "--csv")
				args.insert(args.begin(), form);
			RunResult r = run_nomsek_in(dir.path, args);
			args[args.size() - 1] = "in/**/*.*";
			RunResult want = run_nomsek_in(dir.path, args);
			if (!m.beyond_ascii)
				want.out = without_lines(want.out, "CAF");
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(r.status, 0);
			EXPECT_EQ(renamed(r.out, m.name + std::string("/"), "in/"),
			    want.out);
		}
	}
}

// Info-ZIP in the C locale keeps the names' bytes, here code page 437, and
// sets no mark: they are written as UTF-8.  E0 80 80 is an overlong form,
// no UTF-8, so code page 437 too.
TEST(Archives, NamesInCodePage437)
{
	TempDir dir;
	put(dir, "in/CAF\x82.PCG", program_set_file({"Cafe"}));
	put(dir, "in/\x8ERGER.PCG", program_set_file({"Trouble"}));
	put(dir, "in/\xE0\x80\x80.PCG", program_set_file({"Overlong"}));
	ASSERT_TRUE(run_in(dir.at("in"), "LC_ALL=C zip -q ../dos.zip *"));
	RunResult r = run_nomsek_in(dir.path, {"-m", "dos.zip/*.PCG"});
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Cafe      \tD11\tdos.zip/CAF\xC3\xA9.PCG\t\n"
	    "Trouble   \tD11\tdos.zip/\xC3\x84RGER.PCG\t\n"
	    "Overlong  \tD11\tdos.zip/\xCE\xB1\xC3\x87\xC3\x87.PCG\t\n");
}

// In each place its files, then the images and archives its file part
// names, then its folders, archives among them, in byte order; an archive
// inside an archive is a folder too, and one named by the file part is
// searched for its files that fit "*.*".
TEST(Archives, OrderAndNesting)
{
	TempDir dir;
	put(dir, "d/M.STY", style_file({{"Mine", {}}}));
	put(dir, "d/A/Y.STY", style_file({{"In Folder", {}}}));
	put(dir, "z/X.STY", style_file({{"In Zip", {}}}));
	put(dir, "z/IN/W.STY", style_file({{"In Inner", {}}}));
	ASSERT_TRUE(run_in(dir.at("z"), "zip -q -r inner.zip IN && "
	    "zip -q -r ../d/Z.zip X.STY inner.zip"));
	const struct {
		const char *mask;
		std::vector<std::string> paths;
	} cases[] = {
	    {"d/**/*.STY", {"d/M.STY", "d/A|Y.STY", "d/Z.zip|X.STY",
	        "d/Z.zip|inner.zip|IN|W.STY"}},
	    {"d/*.*", {"d/M.STY", "d/Z.zip|X.STY",
	        "d/Z.zip|inner.zip|IN|W.STY"}},
	    {"d/Z.zip/inner.zip/IN/W.STY", {"d/Z.zip/inner.zip/IN/W.STY"}},
	    {"d/*.zip/*/in/*.STY", {"d/Z.zip|inner.zip|IN|W.STY"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		std::string want = listing_heading;
		for (const std::string &p : c.paths) {
			std::string name = p.find("M.STY") != std::string::npos ?
			    "Mine" : p.find("Y.STY") != std::string::npos ?
			    "In Folder" : p.find("X.STY") != std::string::npos ?
			    "In Zip" : "In Inner";
			name.resize(10, ' ');
			want += name + "\tU1\t" + found(p) + "\t\n";
		}
		EXPECT_EQ(r.out, want);
	}
}

// Names that would leave the archive are names inside it, and nothing is
// written anywhere.
TEST(Archives, NamesThatLeaveTheArchiveAreOnlyNames)
{
	TempDir dir;
	put(dir, "in/UP.STY", style_file({{"Up", {}}}));
	put(dir, "in/ABS.STY", style_file({{"Absolute", {}}}));
	ASSERT_TRUE(run_in(dir.at("in"), "bsdtar -cf ../t.tar -P "
	    "-s '|^UP|../../UP|' -s '|^ABS|/etc/ABS|' UP.STY ABS.STY && "
	    "cd .. && rm -r in"));
	RunResult r = run_nomsek_in(dir.path, {"-m", "t.tar/**/*.STY"});
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Up        \tU1\tt.tar/UP.STY\t\n"
	    "Absolute  \tU1\t" + found("t.tar/etc|ABS.STY") + "\t\n");
	std::vector<std::string> left;
	for (const auto &e : std::filesystem::recursive_directory_iterator(
	    dir.path))
		left.push_back(e.path().filename().string());
	EXPECT_EQ(left, std::vector<std::string>{"t.tar"});
	EXPECT_FALSE(std::filesystem::exists("/etc/ABS.STY"));
}

// Folders inside a ZIP whose names differ only in case: a folder part
// names the one called so exactly, else the first in byte order that
// differs only in case.
TEST(Archives, FoldersThatDifferOnlyInCase)
{
	TempDir dir;
	put(dir, "in/Sub/A.PCG", program_set_file({"Upper"}));
	put(dir, "in/sub/B.PCG", program_set_file({"Lower"}));
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q -r ../Z.ZIP Sub sub"));
	const struct {
		const char *mask;
		std::string line;
	} cases[] = {
	    {"Z.ZIP/sub/*.*", "Lower     \tD11\tZ.ZIP/sub/B.PCG\t\n"},
	    {"Z.ZIP/Sub/*.*", "Upper     \tD11\tZ.ZIP/Sub/A.PCG\t\n"},
	    {"Z.ZIP/SUB/*.*", "Upper     \tD11\tZ.ZIP/SUB/A.PCG\t\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, listing_heading + c.line);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

// A self-extracting DOS program is an archive where a folder part names
// it, and only a file where the file part does; a program that holds no
// archive is only a program.
TEST(Archives, SelfExtractorsInAFolderPart)
{
	TempDir dir;
	put(dir, "in/SET/A.STY", style_file({{"Packed", {}}}));
	ASSERT_TRUE(run_in(dir.at("in"),
	    "{ printf MZ; head -c 3000 /dev/zero; } > ../stub && "
	    "zip -q -r ../x.zip SET && cat ../stub ../x.zip > ../SET.EXE && "
	    "zip -q -A ../SET.EXE && lha -aq ../x.lzh SET && "
	    "cat ../stub ../x.lzh > ../LHA.EXE && cp ../stub ../PLAIN.EXE"));
	const struct {
		const char *mask;
		std::string out;
	} cases[] = {
	    {"SET.EXE/SET/*.STY", std::string(listing_heading) +
	        "Packed    \tU1\tSET.EXE/SET/A.STY\t\n"},
	    {"*.EXE/**/*.STY", std::string(listing_heading) +
	        "Packed    \tU1\t" + found("LHA.EXE|SET|A.STY") + "\t\n"
	        "Packed    \tU1\t" + found("SET.EXE|SET|A.STY") + "\t\n"},
	    {"*.EXE", "No KORG files found\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

// A disk image inside an archive is read into memory and searched as on
// the file system, wherever it stands in the mask.
TEST(Archives, ImagesInside)
{
	TempDir dir;
	dir.write("MINE.STY", style_file({{"On Disk", {}}}));
	ASSERT_TRUE(run_in(dir.path, "export MTOOLS_SKIP_CHECK=1; "
	    "mkfs.fat -C D.IMG 1440 && mcopy -i D.IMG MINE.STY ::MINE.STY && "
	    "zip -q disk.zip D.IMG && rm D.IMG MINE.STY"));
	for (const char *mask : {"disk.zip/D.IMG/*.STY", "disk.zip/*.*",
	    "disk.zip/**/*.STY"}) {
		SCOPED_TRACE(mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", mask});
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		std::string path = std::string(mask).find("D.IMG") !=
		    std::string::npos ? "disk.zip/D.IMG/MINE.STY" :
		    found("disk.zip/D.IMG|MINE.STY");
		EXPECT_EQ(r.out, std::string(listing_heading) +
		    "On Disk   \tU1\t" + path + "\t\n");
	}
}

// Archives four deep are entered; a fifth inside is said.
TEST(Archives, NestedFourDeep)
{
	TempDir dir;
	dir.write("L.STY", style_file({{"Deep", {}}}));
	ASSERT_TRUE(run_in(dir.path, "zip -q l1.zip L.STY && "
	    "for i in 2 3 4 5; do zip -q l$i.zip l$((i-1)).zip; done"));
	RunResult four = run_nomsek_in(dir.path, {"-m", "l4.zip/**/*.STY"});
	EXPECT_EQ(four.err, "");
	EXPECT_EQ(four.status, 0);
	EXPECT_EQ(four.out, std::string(listing_heading) + "Deep      \tU1\t" +
	    found("l4.zip/l3.zip|l2.zip|l1.zip|L.STY") + "\t\n");
	RunResult five = run_nomsek_in(dir.path, {"-m", "l5.zip/**/*.STY"});
	EXPECT_EQ(five.err, "nomsek: " +
	    found("l5.zip/l4.zip|l3.zip|l2.zip|l1.zip") +
	    ": archives nested deeper than 4, not entered\n");
	EXPECT_EQ(five.status, 2);
}

// Trouble inside an archive: said in one line each, what can be read is
// searched, status 2.
TEST(Archives, TroubleIsSaid)
{
	TempDir dir;
	put(dir, "in/OPEN.STY", style_file({{"Open", {}}}));
	put(dir, "in/SECRET.STY", style_file({{"Secret", {}}}));
	dir.write("junk.zip", Bytes{'j', 'u', 'n', 'k', '\n'});
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q -P pass ../enc.zip "
	    "SECRET.STY && zip -q ../enc.zip OPEN.STY && "
	    "zip -q ../whole.zip OPEN.STY SECRET.STY && "
	    "head -c $(( $(wc -c < ../whole.zip) - 30 )) ../whole.zip > "
	    "../cut.zip && printf x > D.IMG && zip -q ../img.zip D.IMG"));
	std::string open_line = std::string(listing_heading) +
	    "Open      \tU1\t";
	const struct {
		const char *mask;
		std::string out, err;
	} cases[] = {
	    {"junk.zip/*.*", "No KORG files found\n",
	        "nomsek: cannot read archive junk.zip: Unrecognized archive "
	        "format\n"},
	    {"enc.zip/*.STY", open_line + "enc.zip/OPEN.STY\t\n",
	        "nomsek: enc.zip/SECRET.STY: encrypted, not read\n"},
	    {"img.zip/**/*.STY", "No KORG files found\n",
	        "nomsek: cannot read disk image img.zip/D.IMG: no FAT volume, "
	        "banks, partition table or HFE tracks\n"},
	    {"cut.zip/OPEN.STY", open_line + "cut.zip/OPEN.STY\t\n",
	        "nomsek: cannot read archive cut.zip: damaged (cut short) "
	        "(its ZIP directory is missing, read from its start)\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.status, 2);
	}
}

// libarchive is loaded when the first archive is met: where it cannot be,
// each archive says so, and the rest is searched.
TEST(Archives, WithoutLibarchiveTheRestIsSearched)
{
	if (walk_separator() != "/")
		GTEST_SKIP() << "the Windows build has libarchive linked in";
	TempDir dir;
	put(dir, "in/OPEN.STY", style_file({{"Open", {}}}));
	put(dir, "lib/libarchive.so.13", Bytes{'n', 'o', '\n'});
	ASSERT_TRUE(run_in(dir.at("in"), "zip -q ../in.zip OPEN.STY"));
	RunResult r = run_shell_in(dir.path,
	    "LD_LIBRARY_PATH=lib $NOMSEK -m 'in*/*.STY' Open");
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Open      \tU1\tin" + walk_separator() + "OPEN.STY\t\n");
	EXPECT_EQ(r.err, "nomsek: cannot read archive in.zip: libarchive "
	    "cannot be loaded (lib/libarchive.so.13: file too short)\n");
	EXPECT_EQ(r.status, 2);
}

// A CAB whose names hold code page 437 bytes, which gcab marks as UTF-8:
// libarchive cannot convert them, and the names are taken from the CAB's
// own table, read as code page 437, and every member is read.
TEST(Archives, CabNamesLibarchiveCannotConvert)
{
	TempDir dir;
	put(dir, "in/M\x9aLLER.STY", style_file({{"Muller", {}}}));
	put(dir, "in/PLAIN.STY", style_file({{"Plain", {}}}));
	put(dir, "in/\x84\x94.PCG", program_set_file({"Umlauts"}));
	ASSERT_TRUE(run_in(dir.at("in"), "gcab -c ../dos.cab *"));
	RunResult r = run_nomsek_in(dir.path, {"-m", "dos.cab/*.*"});
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Muller    \tU1\tdos.cab/M\xC3\x9cLLER.STY\t\n"
	    "Plain     \tU1\tdos.cab/PLAIN.STY\t\n"
	    "Umlauts   \tD11\tdos.cab/\xC3\xA4\xC3\xB6.PCG\t\n");
}

// Archives cut at many lengths: never a crash, and what is said is one
// line a trouble, with status 2 whenever something is said.
TEST(Archives, CutAtManyLengths)
{
	TempDir dir;
	write_set(dir);
	for (const char *name : {"c.zip", "c.7z", "c.tgz"}) {
		SCOPED_TRACE(name);
		std::string command = std::string(name) == "c.zip" ?
		    "zip -q -r OUT SETS" : std::string(name) == "c.7z" ?
		    "7z a -bd -y OUT SETS" : "bsdtar -czf OUT SETS";
		ASSERT_TRUE(run_in(dir.at("in"), replaced(command,
		    dir.at(name))));
		Bytes whole = read_file(dir.at(name));
		for (size_t n = 0; n < whole.size(); n += whole.size() / 25 + 1) {
			dir.write(std::string("cut-") + name, Bytes(whole.begin(),
			    whole.begin() + static_cast<ptrdiff_t>(n)));
			RunResult r = run_nomsek_in(dir.path,
			    {"-m", std::string("cut-") + name + "/**/*.*"});
			EXPECT_LT(r.status, 3) << n;
			EXPECT_EQ(r.status == 2, !r.err.empty()) << n;
			EXPECT_EQ(r.err.find("nomsek: "), r.err.empty() ?
			    std::string::npos : 0u) << n;
		}
	}
}

// Archives inside a disk image are entered as on the file system, read
// where their clusters lie: the listing of a zip and a tar.gz in an image
// is that of the same files unpacked.
TEST(Archives, InsideImagesListAsTheSameFilesUnpacked)
{
	TempDir dir;
	write_set(dir);
	ASSERT_TRUE(run_in(dir.at("in"), "export MTOOLS_SKIP_CHECK=1; "
	    "zip -q -r ../S.ZIP SETS README.TXT && bsdtar -czf ../T.TGZ * && "
	    "cd .. && mkfs.fat -C D.IMG 1440 && mcopy -i D.IMG S.ZIP T.TGZ :: "
	    "&& rm S.ZIP T.TGZ"));
	RunResult unpacked = run_nomsek_in(dir.path, {"-m", "in/**/*.*"});
	ASSERT_EQ(unpacked.status, 0) << unpacked.err;
	std::string rows = unpacked.out.substr(
	    std::string(listing_heading).size());
	std::string both = listing_heading;
	for (const char *name : {"S.ZIP", "T.TGZ"}) {
		SCOPED_TRACE(name);
		std::string at = std::string("D.IMG/") + name + "/";
		RunResult r = run_nomsek_in(dir.path, {"-m", at + "**/*.*"});
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(renamed(r.out, at, "in/"), unpacked.out);
		both += renamed(rows, "in/", found("D.IMG/" + std::string(name) +
		    "|"));
	}
	RunResult all = run_nomsek_in(dir.path, {"-m", "D.IMG/**/*.*"});
	EXPECT_EQ(all.err, "");
	EXPECT_EQ(all.status, 0);
	EXPECT_EQ(all.out, both);
}

// Inside an image, archives stand where they stand on the file system:
// among the folders, named by the file part, inside each other, and a
// self-extractor in a folder part only.
TEST(Archives, InsideImagesAsOnTheFileSystem)
{
	TempDir dir;
	put(dir, "d/M.STY", style_file({{"Mine", {}}}));
	put(dir, "d/A/Y.STY", style_file({{"In Folder", {}}}));
	put(dir, "z/X.STY", style_file({{"In Zip", {}}}));
	put(dir, "z/IN/W.STY", style_file({{"In Inner", {}}}));
	ASSERT_TRUE(run_in(dir.at("z"), "export MTOOLS_SKIP_CHECK=1; "
	    "zip -q -r inner.zip IN && zip -q -r ../d/Z.zip X.STY inner.zip && "
	    "{ printf MZ; head -c 3000 /dev/zero; } > stub && "
	    "cp stub ../d/PLAIN.EXE && cat stub ../d/Z.zip > ../d/SET.EXE && "
	    "zip -q -A ../d/SET.EXE && cd ../d && mkfs.fat -C ../D.IMG 1440 && "
	    "mcopy -s -i ../D.IMG * ::"));
	const struct {
		const char *mask;
		bool finds;
	} cases[] = {{"/**/*.STY", true}, {"/*.*", true}, {"/*.zip", true},
	    {"/Z.zip", true}, {"/Z.zip/inner.zip/IN/W.STY", true},
	    {"/*.zip/*/in/*.STY", true}, {"/*.EXE/**/*.STY", true},
	    {"/SET.EXE/X.STY", true}, {"/*.EXE", false}, {"/A/*.zip", false}};
	for (const auto &[mask, finds] : cases) {
		SCOPED_TRACE(mask);
		RunResult on_disk = run_nomsek_in(dir.path,
		    {"-m", std::string("d") + mask});
		RunResult r = run_nomsek_in(dir.path,
		    {"-m", std::string("D.IMG") + mask});
		EXPECT_EQ(r.err, renamed(on_disk.err, "d/", "D.IMG/"));
		EXPECT_EQ(r.status, on_disk.status);
		EXPECT_EQ(r.out, renamed(on_disk.out, "d/", "D.IMG/"));
		EXPECT_EQ(r.out.find("STY") != std::string::npos, finds);
	}
}

// Archives and images inside each other count as archives inside
// archives: four archives are entered, a fifth is said.
TEST(Archives, NestedFourDeepThroughImages)
{
	TempDir dir;
	dir.write("L.STY", style_file({{"Deep", {}}}));
	ASSERT_TRUE(run_in(dir.path, "set -e; export MTOOLS_SKIP_CHECK=1; "
	    "zip -q l1.zip L.STY; for i in 1 2 3 4; do "
	    "mkfs.fat -C i$i.img 1440 >/dev/null; mcopy -i i$i.img l$i.zip ::; "
	    "zip -q l$((i+1)).zip i$i.img; done"));
	RunResult four = run_nomsek_in(dir.path, {"-m", "l4.zip/**/*.STY"});
	EXPECT_EQ(four.err, "");
	EXPECT_EQ(four.status, 0);
	EXPECT_EQ(four.out, std::string(listing_heading) + "Deep      \tU1\t" +
	    found("l4.zip/i3.img|l3.zip|i2.img|l2.zip|i1.img|l1.zip|L.STY") +
	    "\t\n");
	RunResult five = run_nomsek_in(dir.path, {"-m", "l5.zip/**/*.STY"});
	EXPECT_EQ(five.err, "nomsek: " + found("l5.zip/i4.img|l4.zip|i3.img|"
	    "l3.zip|"
	    "i2.img|l2.zip|i1.img|l1.zip") +
	    ": archives nested deeper than 4, not entered\n");
	EXPECT_EQ(five.status, 2);
}

// A damaged archive inside an image is said as on the file system, and an
// image cut at many lengths through the archive in it never crashes.
TEST(Archives, DamagedInsideImages)
{
	TempDir dir;
	write_set(dir);
	ASSERT_TRUE(run_in(dir.at("in"), "export MTOOLS_SKIP_CHECK=1; "
	    "zip -q -r ../whole.zip SETS && cd .. && "
	    "head -c $(( $(wc -c < whole.zip) - 30 )) whole.zip > CUT.ZIP && "
	    "printf junk > JUNK.ZIP && mkfs.fat -C D.IMG 1440 && "
	    "mcopy -i D.IMG CUT.ZIP JUNK.ZIP whole.zip ::"));
	for (const char *name : {"CUT.ZIP", "JUNK.ZIP"}) {
		SCOPED_TRACE(name);
		RunResult on_disk = run_nomsek_in(dir.path,
		    {"-m", std::string(name) + "/**/*.*"});
		RunResult r = run_nomsek_in(dir.path,
		    {"-m", std::string("D.IMG/") + name + "/**/*.*"});
		EXPECT_EQ(r.err, renamed(on_disk.err, name,
		    std::string("D.IMG/") + name));
		EXPECT_EQ(r.out, renamed(on_disk.out, name,
		    std::string("D.IMG/") + name));
		EXPECT_EQ(r.status, 2);
		EXPECT_NE(r.err, "");
	}
	Bytes image = read_file(dir.at("D.IMG"));
	for (size_t n = 0; n < image.size(); n += image.size() / 40 + 1) {
		dir.write("cut.img", Bytes(image.begin(),
		    image.begin() + static_cast<ptrdiff_t>(n)));
		RunResult r = run_nomsek_in(dir.path,
		    {"-m", "cut.img/**/*.*"});
		EXPECT_LT(r.status, 3) << n;
		EXPECT_EQ(r.status == 2, !r.err.empty()) << n;
		EXPECT_EQ(r.err.find("nomsek: "), r.err.empty() ?
		    std::string::npos : 0u) << n;
	}
}

// The README's commands on downloaded sets, over the examples packed as
// it says.
TEST(Archives, TheReadmeShowsRealOutput)
{
	TempDir dir;
	put(dir, "t/TANGO/X", {});
	write_examples(dir.at("t/TANGO"));
	ASSERT_TRUE(run_in(dir.path, "set -e; rm t/TANGO/X; mkdir downloads t/POP; "
	    "mv t/TANGO/PIANOS.PCG t/POP; cd t; "
	    "zip -q -r '../downloads/Tango Set.zip' TANGO; "
	    "bsdtar -czf ../downloads/pop.tar.gz POP; "
	    "zip -q -j ../downloads/bundle.zip '../downloads/Tango Set.zip'"));
	EXPECT_EQ(run_readme_nomsek("## Downloaded sets", dir.path), 3);
}

// A member of exactly 64 MiB is searched; one of a byte more is said.
TEST(Archives, MemberOfExactly64MiB)
{
	TempDir dir;
	const uint64_t limit = uint64_t{64} << 20;
	write_padded_file(dir.at("E.PCG"), program_set_file({"Exact"}), limit);
	write_padded_file(dir.at("O.PCG"), program_set_file({"Over"}),
	    limit + 1);
	ASSERT_TRUE(run_in(dir.path, "zip -q -9 l.zip E.PCG O.PCG && "
	    "bsdtar --no-read-sparse -czf l.tgz E.PCG O.PCG && "
	    "rm E.PCG O.PCG"));
	for (const std::string name : {"l.zip", "l.tgz"}) {
		SCOPED_TRACE(name);
		RunResult r = run_nomsek_in(dir.path, {"-m", name + "/*.*"});
		EXPECT_EQ(r.out, std::string(listing_heading) +
		    "Exact     \tD11\t" + name + "/E.PCG\t\n");
		EXPECT_EQ(r.err, "nomsek: " + name +
		    "/O.PCG: larger than 64 MiB, not read\n");
		EXPECT_EQ(r.status, 2);
	}
}

std::string
cached(const ArchiveRecipe &recipe)
{
	std::string path = made_once(NOMSEK_ARCHIVE_CACHE, recipe);
	EXPECT_NE(path, "") << recipe.command;
	return path;
}

// The folders "d" where an archive's tree cuts a deeper member, joined
// by '|'.
std::string
sixty_five_folders()
{
	std::string cut;
	for (int i = 0; i < 65; i++)
		cut += std::string(i == 0 ? "" : "|") + "d";
	return cut;
}

// An archive's tree keeps 64 folder levels: a member deeper is said
// once, its folders cut after the 65th, and the others are read.
TEST(Archives, TreesKeepSixtyFourFolders)
{
	TempDir dir;
	put(dir, "in/TOP.STY", style_file({{"Top", {}}}));
	std::string deep;
	for (int i = 0; i < 70; i++)
		deep += "d/";
	put(dir, "in/" + deep + "DEEP.STY", style_file({{"Deep", {}}}));
	put(dir, "in/" + deep + "d/MORE.STY", style_file({{"More", {}}}));
	ASSERT_TRUE(run_in(dir.at("in"), "bsdtar -cJf ../deep.tar.xz "
	    "TOP.STY d && rm -r d"));
	RunResult r = run_nomsek_in(dir.path, {"-m", "deep.tar.xz/**/*.*"});
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Top       \tU1\tdeep.tar.xz/TOP.STY\t\n");
	EXPECT_EQ(r.err, "nomsek: " + found("deep.tar.xz/" +
	    sixty_five_folders()) +
	    ": deeper than 64 folders, not entered\n");
	EXPECT_EQ(r.status, 2);
}

// The slow hostile archives, made once into the build tree.
TEST(Archives, Limits)
{
	TempDir dir;
	for (const ArchiveRecipe *recipe : {&large_tgz, &bomb_tbz, &deep_zip,
	    &many_zip, &too_many_txz, &deep_txz, &million_7z}) {
		std::string path = cached(*recipe);
		ASSERT_NE(path, "");
		ASSERT_TRUE(run_in(dir.path, "ln -s '" + path + "' ."));
	}
	const struct {
		const char *mask;
		std::string out, err;
	} cases[] = {
	    {"large.tgz/*.*", "No KORG files found\n",
	        "nomsek: large.tgz/A.PCG: larger than 64 MiB, not "
	        "read\n"},
	    {"bomb.tar.bz2/*.*", "No KORG files found\n",
	        "nomsek: bomb.tar.bz2: more than " + std::to_string(
	        budget_base + budget_per_byte * std::filesystem::file_size(
	        cached(bomb_tbz))) + " bytes decompressed, read no further\n"},
	    {"deep.zip/**/*.STY", "No KORG files found\n",
	        "nomsek: " + found("deep.zip/l.zip|l.zip|l.zip|l.zip") +
	        ": archives nested deeper than 4, not entered\n"},
	    {"many.zip/*.STY", "No KORG files found\n", ""},
	    {"too-many.tar.xz/*.STY", "No KORG files found\n",
	        "nomsek: too-many.tar.xz: more than 100000 members, the "
	        "rest not read\n"},
	    // Its 300 members are said once, where their folders are cut.
	    {"deep.tar.xz/**/*.*", "No KORG files found\n",
	        "nomsek: " + found("deep.tar.xz/" + sixty_five_folders()) +
	        ": deeper than 64 folders, not entered\n"},
	    // Its header is refused before libarchive reads it whole.
	    {"million.7z/*.STY", "No KORG files found\n",
	        "nomsek: million.7z: a 7z header of more than 16 MiB, not "
	        "read\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
		EXPECT_EQ(r.status, c.err.empty() ? 0 : 2);
	}
}

// FAT16 images of 64 MiB in ZIPs of bzip2 members, sixteen in one and
// one in each of 130 on a floppy, and sticks of 200 floppies zipped and
// in a solid 7z: each image is read as far as its search goes, so that
// the run's budget is far from met.
TEST(Archives, ImagesInsideAreReadAsFarAsSearched)
{
	const std::vector<std::pair<std::string, Bytes>> inputs = {
	    {"P.PCG", program_set_file({"Big"})}};
	TempDir dir;
	for (const ArchiveRecipe *recipe : {&fat16_zip, &zips_floppy,
	    &stick_zip, &stick_7z}) {
		std::string path = made_once(NOMSEK_ARCHIVE_CACHE, *recipe,
		    inputs);
		ASSERT_NE(path, "") << recipe->command;
		ASSERT_TRUE(run_in(dir.path, "ln -s '" + path + "' ."));
	}
	std::string zip, floppy;
	for (int i = 10; i < 26; i++)
		zip += "Big       \tD11\t" + found("fat16.zip|BIG" +
		    std::to_string(i) + ".IMG|P.PCG") + "\t\n";
	for (int i = 100; i < 230; i++)
		floppy += "Big       \tD11\t" + found("zips.img|Z" +
		    std::to_string(i) + ".ZIP|BIG.IMG|P.PCG") + "\t\n";
	// A zipped stick: every image is read, one at a time.
	std::string stick;
	for (int i = 100; i < 300; i++)
		stick += "Big       \tD11\tARCHIVE/D" + std::to_string(i) +
		    ".IMG" + walk_separator() + "P.PCG\t\n";
	for (const auto &[mask, out] : {std::pair{"fat16.zip", zip},
	    std::pair{"zips.img", floppy}, std::pair{"stick.zip/*.IMG",
	    renamed(stick, "ARCHIVE", "stick.zip")}, std::pair{
	    "stick.7z/*.IMG", renamed(stick, "ARCHIVE", "stick.7z")}}) {
		SCOPED_TRACE(mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", mask});
		EXPECT_EQ(r.out, listing_heading + out);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
	}
}

}  // namespace

// A disk image or an archive that the mask names, or that its file part
// fits, is searched whole: every folder in it.  A mask that goes on
// inside it narrows that, and one that ends in "**" means every file
// below.
TEST(Archives, ContainersSearchedWhole)
{
	TempDir dir;
	put(dir, "in/TANGO/T.STY", style_file({{"Tango", {}}}));
	put(dir, "in/TOP.STY", style_file({{"Top", {}}}));
	put(dir, "in/Song Folder/S.PCG", program_set_file({"Song"}));
	ASSERT_TRUE(run_in(dir.path, "export MTOOLS_SKIP_CHECK=1; "
	    "mkdir downloads stick && cd in && "
	    "zip -q -r '../downloads/Tango Set.zip' TANGO TOP.STY && "
	    "mkfs.fat -C ../stick/DSKA0000.IMG 1440 >/dev/null && "
	    "mcopy -s -i ../stick/DSKA0000.IMG TOP.STY 'Song Folder' ::"));
	const std::string zip = "downloads/Tango Set.zip";
	const std::string img = "stick/DSKA0000.IMG";
	auto line = [](const std::string &name, const std::string &loc,
	    const std::string &path) {
		std::string n = name;
		n.resize(10, ' ');
		return n + "\t" + loc + "\t" + path + "\t\n";
	};
	const std::string tango = line("Tango", "U1",
	    found(zip + "|TANGO|T.STY"));
	const std::string top = line("Top", "U1", found(zip + "|TOP.STY"));
	const struct {
		const char *mask;
		std::string out;
	} cases[] = {
	    {"downloads/Tango Set.zip", top + tango},
	    {"downloads", line("Top", "U1",
	        found("downloads|Tango Set.zip|TOP.STY")) + line("Tango", "U1",
	        found("downloads|Tango Set.zip|TANGO|T.STY"))},
	    {"downloads/*.zip", line("Top", "U1", "downloads/Tango Set.zip" +
	        found("|TOP.STY")) + line("Tango", "U1",
	        "downloads/Tango Set.zip" + found("|TANGO|T.STY"))},
	    {"downloads/Tango Set.zip/TANGO/*.*", line("Tango", "U1",
	        "downloads/Tango Set.zip/TANGO/T.STY")},
	    {"downloads/Tango Set.zip/*.STY", line("Top", "U1",
	        "downloads/Tango Set.zip/TOP.STY")},
	    {"stick", line("Top", "U1", found("stick|DSKA0000.IMG|TOP.STY")) +
	        line("Song", "D11",
	        found("stick|DSKA0000.IMG|Song Folder|S.PCG"))},
	    {"stick/DSKA0000.IMG/*.STY", line("Top", "U1",
	        "stick/DSKA0000.IMG/TOP.STY")},
	    {"in/**", line("Top", "U1", "in/" + found("TOP.STY")) +
	        line("Song", "D11", "in/" + found("Song Folder|S.PCG")) +
	        line("Tango", "U1", "in/" + found("TANGO|T.STY"))},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, listing_heading + c.out);
	}
}

// A file that the mask names by its whole name is read as a disk image
// whatever its name; one that holds none is said.  Files that wildcards
// fit are entered by their names.
TEST(Archives, DumpsNamedWhole)
{
	TempDir dir;
	put(dir, "in/SUB/S.PCG", program_set_file({"Dumped"}));
	dir.write("notes.bin", Bytes(4096, 'x'));
	ASSERT_TRUE(run_in(dir.path, "export MTOOLS_SKIP_CHECK=1; "
	    "mkdir backup && mkfs.fat -C backup/sdb-backup.bin 1440 "
	    ">/dev/null && mcopy -s -i backup/sdb-backup.bin in/SUB :: && "
	    "cp backup/sdb-backup.bin backup/sdb.dd && "
	    "cp backup/sdb-backup.bin backup/sdb.raw && "
	    "mv notes.bin backup/"));
	for (const char *name : {"sdb-backup.bin", "sdb.dd", "sdb.raw"}) {
		std::string mask = std::string("backup/") + name;
		for (const std::string &m : {mask, mask + "/SUB/*.PCG"}) {
			SCOPED_TRACE(m);
			RunResult r = run_nomsek_in(dir.path, {"-m", m});
			EXPECT_EQ(r.err, "");
			EXPECT_EQ(r.status, 0);
			std::string path = m == mask ? mask + found("|SUB|S.PCG") :
			    mask + "/SUB/S.PCG";
			EXPECT_EQ(r.out, std::string(listing_heading) +
			    "Dumped    \tD11\t" + path + "\t\n");
		}
	}
	for (const char *mask : {"backup/notes.bin", "backup/notes.bin/*.*"}) {
		SCOPED_TRACE(mask);
		RunResult r = run_nomsek_in(dir.path, {"-m", mask});
		EXPECT_EQ(r.out, "No KORG files found\n");
		EXPECT_EQ(r.err, "nomsek: cannot read backup/notes.bin: "
		    "not a keyboard file or disk image\n");
		EXPECT_EQ(r.status, 2);
	}
	RunResult r = run_nomsek_in(dir.path, {"-m", "backup/*.*"});
	EXPECT_EQ(r.out, "No KORG files found\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}
