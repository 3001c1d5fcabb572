/*
 * End to end: the names inside disk images as a PC shows them, with
 * mtools as the referee.  8.3 names hold the PC's code page 437; nomsek
 * writes them in UTF-8, applies their lower-case flags as mdir does and
 * finds them by the names a mask gives, ignoring case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

// The paths of a listing's lines, each with the image's name taken off.
std::set<std::string>
listed_names(const std::string &listing, const std::string &image)
{
	std::set<std::string> names;
	std::istringstream lines(listing);
	std::string line;
	while (std::getline(lines, line)) {
		size_t path = line.find('\t');
		path = path == std::string::npos ? path : line.find('\t', path + 1);
		if (path == std::string::npos)
			continue;
		std::string rest = line.substr(path + 1);
		rest = rest.substr(0, rest.find('\t'));
		if (rest.compare(0, image.size(), image) == 0)
			names.insert(rest.substr(image.size()));
	}
	return names;
}

// mcopy stores CAFÉ.PCG as the 8.3 name CAF\x90 PCG, and a folder named
// CAFÉ likewise; nomsek lists them as CAFÉ and finds the folder by its
// name in any case, and a long-named one by its 8.3 name too.
TEST(ImageNames, WrittenByMtools)
{
	TempDir dir;
	dir.write("CAF\xC3\x89.PCG", program_set_file({"Cafe"}));
	dir.write("IN.PCG", program_set_file({"Inside"}));
	RunResult made = run_shell_in(dir.path, "set -e; "
	    "export MTOOLS_SKIP_CHECK=1; mkfs.fat -C O.IMG 1440 >/dev/null; "
	    "mmd -i O.IMG ::CAF\xC3\x89 '::Song Folder'; "
	    "mcopy -i O.IMG CAF\xC3\x89.PCG ::; "
	    "mcopy -i O.IMG IN.PCG ::CAF\xC3\x89; "
	    "mcopy -i O.IMG IN.PCG '::Song Folder'; "
	    "LC_ALL=C grep -c \"$(printf 'CAF\\220    PCG')\" O.IMG; "
	    "LC_ALL=C grep -c \"$(printf 'CAF\\220       ')\" O.IMG");
	ASSERT_EQ(made.status, 0) << made.err;
	// A path holds the mask's own text up to its file part, and the names
	// found behind that.
	const struct {
		const char *mask;
		const char *found;
	} cases[] = {
		{"O.IMG/*.*", "CAF\xC3\x89.PCG"},
		{"O.IMG/CAF\xC3\x89.PCG", "CAF\xC3\x89.PCG"},
		{"O.IMG/CAF\xC3\x89/*.PCG", "CAF\xC3\x89/IN.PCG"},
		{"O.IMG/caf\xC3\xA9/*.PCG", "caf\xC3\xA9/IN.PCG"},
		{"O.IMG/SONG FOLDER/*.PCG", "SONG FOLDER/IN.PCG"},
		{"O.IMG/songfo~1/*.PCG", "songfo~1/IN.PCG"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(r.status, 0) << c.mask;
		std::string image = std::string(c.mask).substr(0, 6);
		EXPECT_EQ(listed_names(r.out, image),
		    std::set<std::string>{c.found}) << c.mask;
	}
}

// Every byte of code page 437 from 0x80 up, in 8.3 names without the
// lower-case flags and, in the folder LOWER, with them, as mdir in that
// code page lists them.
TEST(ImageNames, AsMdirShowsThem)
{
	std::vector<ImageEntry> upper, lower;
	for (int b = 0x80; b < 0x100; b += 8) {
		std::string base;
		for (int k = 0; k < 8; k++)
			base += static_cast<char>(b + k);
		ImageEntry e = image_file(base + ".PCG", program_set_file({"P"}));
		e.short_only = true;
		upper.push_back(e);
		e.case_flags = 0x08 | 0x10;
		lower.push_back(e);
	}
	std::vector<ImageEntry> root = upper;
	root.push_back(image_folder("LOWER", lower));
	TempDir dir;
	dir.write("X.IMG", fat_image(root));
	dir.write_text("mtoolsrc", "default_codepage=437\n");
	auto mdir = [&dir](const char *folder) {
		RunResult r = run_shell_in(dir.path, "MTOOLS_SKIP_CHECK=1 "
		    "MTOOLSRC=mtoolsrc LC_ALL=C.UTF-8 mdir -i X.IMG ::" +
		    std::string(folder) + " | sed -n "
		    "'s/^\\([^ ][^ ]*\\)  *\\([^ ]*\\)  *[0-9][0-9]* [0-9-]*  .*/\\1.\\2/p'");
		EXPECT_EQ(r.status, 0) << r.err;
		std::set<std::string> shown;
		std::istringstream lines(r.out);
		for (std::string line; std::getline(lines, line);)
			shown.insert(folder + line);
		return shown;
	};
	std::set<std::string> shown = mdir("");
	std::set<std::string> shown_lower = mdir("LOWER/");
	EXPECT_EQ(shown.size(), 16u);
	EXPECT_EQ(shown_lower.size(), 16u);
	shown.insert(shown_lower.begin(), shown_lower.end());
	RunResult r = run_nomsek_in(dir.path, {"-m", "X.IMG/**/*.*"});
	EXPECT_EQ(r.status, 0);
	std::set<std::string> listed = listed_names(r.out, "X.IMG/");
	std::set<std::string> expected;
	for (std::string name : shown) {
		if (name.compare(0, 6, "LOWER/") == 0)
			name.replace(5, 1, walk_separator());
		expected.insert(name);
	}
	EXPECT_EQ(listed, expected);
}

// A mask with accents names what the listing shows, wherever the walk
// goes: on the file system, in a ZIP whose member is in code page 437 or
// UTF-8, in a CAB and in an image.  Its wildcards stand for characters,
// and case is ignored as a PC ignores it.
TEST(ImageNames, MasksWithAccents)
{
	TempDir dir;
	Bytes cafe = program_set_file({"Cafe"});
	Bytes in = program_set_file({"Inside"});
	for (const char *folder : {"odd", "src", "src/Caf\xC3\xA9"})
		std::filesystem::create_directory(dir.at(folder));
	dir.write("odd/Caf\xC3\xA9 Set.PCG", cafe);
	dir.write("src/M\x9ALLER.PCG", program_set_file({"Muller"}));
	dir.write("src/Caf\xC3\xA9 Set.PCG", cafe);
	dir.write("src/Caf\xC3\xA9/IN.PCG", in);
	RunResult made = run_shell_in(dir.path, "set -e; "
	    "export MTOOLS_SKIP_CHECK=1; cd src; "
	    "LC_ALL=C zip -q ../DOSSET.ZIP M\x9ALLER.PCG; "
	    "zip -q -r ../SETS.ZIP 'Caf\xC3\xA9 Set.PCG' Caf\xC3\xA9; "
	    "gcab -c ../SETS.CAB 'Caf\xC3\xA9 Set.PCG' Caf\xC3\xA9/IN.PCG; "
	    "cd ..; mkfs.fat -C O.IMG 1440 >/dev/null; "
	    "mmd -i O.IMG ::CAF\xC3\x89; "
	    "mcopy -i O.IMG 'src/Caf\xC3\xA9 Set.PCG' ::CAF\xC3\x89.PCG; "
	    "mcopy -i O.IMG src/Caf\xC3\xA9/IN.PCG ::CAF\xC3\x89");
	ASSERT_EQ(made.status, 0) << made.err;
	const struct {
		const char *mask;
		const char *found;  // the path of the one file it names
	} cases[] = {
		{"odd/Caf? Set.PCG", "odd/Caf\xC3\xA9 Set.PCG"},
		{"odd/CAF\xC3\x89 SET.PCG", "odd/Caf\xC3\xA9 Set.PCG"},
		{"o?d/caf\xC3\xA9*", "odd/Caf\xC3\xA9 Set.PCG"},
		{"DOSSET.ZIP/m\xC3\xBCller.pcg", "DOSSET.ZIP/M\xC3\x9CLLER.PCG"},
		{"DOSSET.ZIP/M?LLER.PCG", "DOSSET.ZIP/M\xC3\x9CLLER.PCG"},
		{"SETS.ZIP/caf? set.pcg", "SETS.ZIP/Caf\xC3\xA9 Set.PCG"},
		{"SETS.ZIP/CAF\xC3\x89/*.PCG", "SETS.ZIP/CAF\xC3\x89/IN.PCG"},
		{"SETS.ZIP/C?F?/*.PCG", "SETS.ZIP/Caf\xC3\xA9/IN.PCG"},
		{"SETS.CAB/CAF\xC3\x89 SET.PCG", "SETS.CAB/Caf\xC3\xA9 Set.PCG"},
		{"SETS.CAB/c?f?/*.PCG", "SETS.CAB/Caf\xC3\xA9/IN.PCG"},
		{"O.IMG/caf?.pcg", "O.IMG/CAF\xC3\x89.PCG"},
		{"O.IMG/caf\xC3\xA9.pcg", "O.IMG/CAF\xC3\x89.PCG"},
		{"O.IMG/C?F?/*.PCG", "O.IMG/CAF\xC3\x89/IN.PCG"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(r.status, 0) << c.mask;
		std::string found = c.found;
		const char *name = found.find("LLER") != std::string::npos ?
		    "Muller    " : found.find("IN.PCG") != std::string::npos ?
		    "Inside    " : "Cafe      ";
		// On Windows the names found behind a wildcard are joined by
		// its own separator.
		std::replace(r.out.begin(), r.out.end(), '\\', '/');
		EXPECT_EQ(r.out, listing_heading + (name + ("\tD11\t" + found)) +
		    "\t\n") << c.mask;
	}
}

}  // namespace
