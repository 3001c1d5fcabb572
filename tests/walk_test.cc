/*
 * End to end: what a mask names.  A table of masks over one small tree
 * of folders, images and damaged images, each with its whole standard
 * output, standard error and status: masks that name nothing, images
 * wherever they stand, folders inside images, images that cannot be
 * read.  Then a stick of images that cannot be read, met on a walk and
 * named directly, and a tree whose listing is the same for any number
 * of "**".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

const char no_files[] = "No KORG files found\n";

std::string
line(const std::string &name, const std::string &path)
{
	std::string padded = name;
	padded.resize(10, ' ');
	return padded + "\tD11\t" + path + "\t\n";
}

std::string
listing(const std::string &lines)
{
	return std::string(listing_heading) + lines;
}

std::string
missing(const std::string &mask)
{
	return "nomsek: cannot open " + mask +
	    ": No such file or directory\n";
}

std::string
not_a_volume(const std::string &path)
{
	return "nomsek: cannot read disk image " + path +
	    ": no FAT volume, banks, partition table or HFE tracks\n";
}

// A program set of 90 names, in two clusters of a floppy, of which the
// damaged image's chain keeps the first.
Bytes
damaged_program_set()
{
	std::vector<std::string> names;
	for (int i = 10; i < 100; i++)
		names.push_back("Name " + std::to_string(i));
	return program_set_file(names);
}

// The listing of a damaged program set whose clusters end after its first
// 512 bytes, at path: the names those hold whole, Name 10 to Name 57
// behind the header.
std::string
first_cluster_lines(const std::string &path)
{
	std::string lines;
	for (int i = 10; i < 58; i++) {
		int n = i - 10;
		lines += "Name " + std::to_string(i) + "   \tD" +
		    std::to_string(11 + n / 8 * 10 + n % 8) + "\t" + path +
		    "\t\n";
	}
	return lines;
}

// top/: A.PCG; BSUB/ with B.PCG and IN.IMG; DSKA0001.IMG with folders
// "Song Folder" (8.3 name SONGFO~1) and PCG, a long-named program set
// (GRANDP~2.PCG) and an image inside it; DSKA0002.IMG whose program set's
// chain ends after one cluster; JUNK.IMG, text.
void
write_tree(const TempDir &dir)
{
	fs::create_directories(dir.at("top/BSUB"));
	write_file(dir.at("top/A.PCG"), program_set_file({"Alpha"}));
	write_file(dir.at("top/BSUB/B.PCG"), program_set_file({"Beta"}));
	write_file(dir.at("top/BSUB/IN.IMG"), fat_image({image_file("C.PCG",
	    program_set_file({"Gamma"}))}));
	write_file(dir.at("top/DSKA0001.IMG"), fat_image({
	    image_folder("Song Folder", {image_file("X.PCG",
	        program_set_file({"Inner"}))}),
	    image_folder("PCG", {image_file("P.PCG",
	        program_set_file({"InPcg"}))}),
	    image_file("Grand Piano Set.PCG", program_set_file({"Grand"})),
	    image_file("INNER.IMG", fat_image({image_file("Z.PCG",
	        program_set_file({"Nested"}))}, floppy_720k())),
	}));
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	Bytes damaged = fat_image({image_file("DAMAGED.PCG",
	    damaged_program_set())}, g, &clusters);
	put_fat_entry(damaged, g, clusters["DAMAGED.PCG"], 0xFFF);
	write_file(dir.at("top/DSKA0002.IMG"), damaged);
	write_file(dir.at("top/JUNK.IMG"), Bytes(4096, 'x'));
}

TEST(Masks, WhatEachMaskNames)
{
	TempDir dir;
	write_tree(dir);
	const std::string s = walk_separator();
	const std::string i1 = "top/DSKA0001.IMG";
	const std::string junk = not_a_volume("top/JUNK.IMG");
	const size_t size = damaged_program_set().size();
	ASSERT_GT(size, 512u);
	auto damage_at = [&](const std::string &top) {
		return "nomsek: " + top + "DSKA0002.IMG" + s + "DAMAGED.PCG: "
		    "damaged: its clusters end after 512 of " +
		    std::to_string(size) + " bytes\n";
	};
	auto damaged_at = [&](const std::string &top) {
		return first_cluster_lines(top + "DSKA0002.IMG" + s +
		    "DAMAGED.PCG");
	};
	const std::string damage = damage_at("top/");
	const std::string damaged_lines = damaged_at("top/");
	const std::string nested = line("Nested", i1 + s + "INNER.IMG" + s +
	    "Z.PCG");
	const std::string root1 = line("Grand", i1 + s + "Grand Piano Set.PCG");
	const std::string whole1 = root1 + nested + line("InPcg", i1 + s +
	    "PCG" + s +
	    "P.PCG") + line("Inner", i1 + s + "Song Folder" + s + "X.PCG");
	// The same as a plain folder mask's walk writes it, the folder and
	// its separator first.
	std::string whole_at_top = whole1;
	for (size_t at = 0; (at = whole_at_top.find(i1, at)) !=
	    std::string::npos; at += i1.size())
		whole_at_top.replace(at, 4, "top" + s);
	const std::string bsub = line("Beta", "top/BSUB" + s + "B.PCG") +
	    line("Gamma", "top/BSUB" + s + "IN.IMG" + s + "C.PCG");
	const struct {
		std::vector<std::string> args;
		std::string out, err;
		int status;
	} cases[] = {
		// A file part without wildcards that names nothing.
		{{"-m", "top/nosuch"}, no_files, missing("top/nosuch"), 2},
		{{"-m", "top/DSKA9999.IMG"}, no_files,
		    missing("top/DSKA9999.IMG"), 2},
		{{"-m", "top/DSKA0001.IMGG"}, no_files,
		    missing("top/DSKA0001.IMGG"), 2},
		{{"-m", "top/nosuch/A.PCG"}, no_files,
		    missing("top/nosuch/A.PCG"), 2},
		{{"-m", "top/DSKA0001.IMG/NOSUCH.PCG"}, no_files,
		    missing("top/DSKA0001.IMG/NOSUCH.PCG"), 2},
		// A wildcard that fits nothing is no trouble.
		{{"-m", "top/*.XYZ"}, no_files, "", 0},
		{{"-m", "top/*/NOSUCH/*.*"}, no_files, junk, 2},
		// Images that the file part names, after the place's keyboard
		// files: whole, their own files, the images inside them, then
		// their folders.
		{{"-m", "top"}, listing(line("Alpha", "top" + s + "A.PCG") +
		    whole_at_top + damaged_at("top" + s)),
		    damage_at("top" + s) + not_a_volume("top" + s +
		    "JUNK.IMG"), 2},
		{{"-m", "top/*.IMG"}, listing(whole1 + damaged_lines),
		    damage + junk, 2},
		{{"-m", "top/DSKA0002.IMG"}, listing(damaged_lines), damage, 2},
		{{"-m", "top/JUNK.IMG"}, no_files, junk, 2},
		{{"-m", "top/JUNK.IMG/*.*"}, no_files, junk, 2},
		{{"-m", "top/DSKA0001.IMG/INNER.IMG"}, listing(line("Nested",
		    "top/DSKA0001.IMG/INNER.IMG" + s + "Z.PCG")), "", 0},
		// Under "**": each image once and whole, then the folders.
		{{"-m", "top/**/*.*"}, listing(line("Alpha", "top/A.PCG") +
		    whole1 + damaged_lines + bsub), damage + junk, 2},
		// A file part that names no image: images and folders in
		// byte order.
		{{"-m", "top/**/*.PCG", "Grand", "Beta", "Gamma"},
		    listing(bsub + root1), damage + junk, 2},
		// A folder inside an image, by its name or its 8.3 name.
		{{"-m", "top/DSKA0001.IMG/PCG"}, listing(line("InPcg",
		    "top/DSKA0001.IMG/PCG" + s + "P.PCG")), "", 0},
		{{"-m", "top/DSKA0001.IMG/song folder"}, listing(line("Inner",
		    "top/DSKA0001.IMG/song folder" + s + "X.PCG")), "", 0},
		{{"-m", "top/DSKA0001.IMG/SONGFO~1"}, listing(line("Inner",
		    "top/DSKA0001.IMG/SONGFO~1" + s + "X.PCG")), "", 0},
		{{"-m", "top/DSKA0001.IMG/SONGFO~1/*.*"}, listing(line("Inner",
		    "top/DSKA0001.IMG/SONGFO~1/X.PCG")), "", 0},
		{{"-m", "top/*/songfo~1/*.*"}, listing(line("Inner",
		    i1 + s + "Song Folder" + s + "X.PCG")), junk, 2},
		{{"-m", "top/DSKA0001.IMG/grandp~2.pcg"}, listing(line("Grand",
		    "top/DSKA0001.IMG/Grand Piano Set.PCG")), "", 0},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, c.args);
		EXPECT_EQ(r.out, c.out) << c.args[1];
		EXPECT_EQ(r.err, c.err) << c.args[1];
		EXPECT_EQ(r.status, c.status) << c.args[1];
	}
}

// A floppy emulator's stick with an image of each kind that cannot be
// read, or only in part: each is said where the walk meets it and where
// the mask names it, and the good image is searched all the same.
struct Stick {
	TempDir dir;
	std::string s = walk_separator();
	std::string cut_damage, cut_lines;

	Stick()
	{
		fs::create_directories(dir.at("stick"));
		write_file(dir.at("stick/GOOD.IMG"), fat_image({image_file(
		    "GOOD.PCG", program_set_file({"Good"}))}));
		Bytes zero = fat_image({image_file("Z.PCG",
		    program_set_file({"Zero"}))});
		std::fill(zero.begin(), zero.begin() + 512, 0);
		write_file(dir.at("stick/ZERO.IMG"), zero);
		write_file(dir.at("stick/TEXT.IMG"), Bytes(3000, 'x'));
		// Cut short 512 bytes into its data.
		Bytes cut = fat_image({image_file("DAMAGED.PCG",
		    damaged_program_set())});
		cut.resize(image_layout(floppy_1440k()).data_at + 512);
		write_file(dir.at("stick/CUT.IMG"), cut);
		cut_damage = "nomsek: stick/CUT.IMG" + s + "DAMAGED.PCG: damaged: "
		    "its clusters end after 512 of " +
		    std::to_string(damaged_program_set().size()) + " bytes\n";
		cut_lines = first_cluster_lines("stick/CUT.IMG" + s +
		    "DAMAGED.PCG");
	}
};

TEST(Masks, ImagesThatCannotBeRead)
{
	Stick stick;
	const std::string &s = stick.s;
	const std::string bad = not_a_volume("stick/TEXT.IMG") + not_a_volume("stick/ZERO.IMG");
	const std::string good = line("Good", "stick/GOOD.IMG" + s +
	    "GOOD.PCG");
	const struct {
		std::vector<std::string> args;
		std::string out, err;
	} cases[] = {
		{{"-m", "stick/**/*.*"}, listing(stick.cut_lines + good),
		    stick.cut_damage + bad},
		{{"-m", "stick/*.IMG/*.*"}, listing(stick.cut_lines + good),
		    stick.cut_damage + bad},
		{{"-m", "stick/*.*"}, listing(stick.cut_lines + good),
		    stick.cut_damage + bad},
		{{"-m", "stick/ZERO.IMG"}, no_files,
		    not_a_volume("stick/ZERO.IMG")},
		{{"-m", "stick/ZERO.IMG/*.*"}, no_files,
		    not_a_volume("stick/ZERO.IMG")},
		{{"-m", "stick/TEXT.IMG"}, no_files,
		    not_a_volume("stick/TEXT.IMG")},
		{{"-m", "stick/CUT.IMG"}, listing(stick.cut_lines),
		    stick.cut_damage},
		{{"-m", "stick/CUT.IMG/DAMAGED.PCG"}, listing(
		    first_cluster_lines("stick/CUT.IMG/DAMAGED.PCG")),
		    "nomsek: stick/CUT.IMG/DAMAGED.PCG: damaged: its clusters "
		    "end after 512 of " + std::to_string(
		    damaged_program_set().size()) + " bytes\n"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(stick.dir.path, c.args);
		EXPECT_EQ(r.out, c.out) << c.args[1];
		EXPECT_EQ(r.err, c.err) << c.args[1];
		EXPECT_EQ(r.status, 2) << c.args[1];
	}
	// The default mask, on the stick itself.
	RunResult r = run_nomsek_in(stick.dir.at("stick"), {"Good"});
	EXPECT_EQ(r.out, listing(line("Good", "GOOD.IMG" + s + "GOOD.PCG")));
	EXPECT_EQ(r.status, 2);
}

TEST(Masks, ImageThatTheUserMayNotRead)
{
	SKIP_WITHOUT_UNPRIVILEGED_RUNS();
	Stick stick;
	const std::string &s = stick.s;
	write_file(stick.dir.at("stick/LOCKED.IMG"), fat_image({image_file(
	    "L.PCG", program_set_file({"Locked"}))}));
	chmod(stick.dir.path.c_str(), 0755);
	chmod(stick.dir.at("stick").c_str(), 0755);
	for (const auto &e : fs::directory_iterator(stick.dir.at("stick")))
		chmod(e.path().c_str(), 0644);
	chmod(stick.dir.at("stick/LOCKED.IMG").c_str(), 0);
	const std::string locked = "nomsek: cannot read disk image "
	    "stick/LOCKED.IMG: Permission denied\n";
	RunResult r = run_nomsek_in(stick.dir.path, {"-m", "stick/**/*.*",
	    "Good", "Locked"}, true);
	EXPECT_EQ(r.out, listing(line("Good", "stick/GOOD.IMG" + s +
	    "GOOD.PCG")));
	EXPECT_NE(r.err.find(locked), std::string::npos);
	EXPECT_EQ(r.status, 2);
	r = run_nomsek_in(stick.dir.path, {"-m", "stick/L*"}, true);
	EXPECT_EQ(r.out, no_files);
	EXPECT_EQ(r.err, locked);
	EXPECT_EQ(r.status, 2);
	for (const char *mask : {"stick/LOCKED.IMG", "stick/LOCKED.IMG/*.*"}) {
		RunResult r = run_nomsek_in(stick.dir.path, {"-m", mask}, true);
		EXPECT_EQ(r.out, no_files) << mask;
		EXPECT_EQ(r.err, locked) << mask;
		EXPECT_EQ(r.status, 2) << mask;
	}
}

// A folder part that begins with a dot names that folder, hidden or not,
// behind a wildcard as at the start.
TEST(Masks, FolderPartBeginningWithADot)
{
	TempDir dir;
	const std::string s = walk_separator();
	fs::create_directories(dir.at("hid/X/.hid"));
	write_file(dir.at("hid/X/.hid/P.PCG"), program_set_file({"Hidden"}));
	const struct {
		const char *mask;
		std::string path;
	} cases[] = {
	    {"hid/X/.hid/*.*", "hid/X/.hid/P.PCG"},
	    {"hid/*/.hid/*.*", "hid/X" + s + ".hid" + s + "P.PCG"},
	    {"hid/**/.hid/*.*", "hid/X" + s + ".hid" + s + "P.PCG"},
	    {"*/X/.hid/*.*", "hid" + s + "X" + s + ".hid" + s + "P.PCG"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, listing(line("Hidden", c.path))) << c.mask;
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(r.status, 0) << c.mask;
	}
}

// Folders A and Z of an image share their cluster: one directory, walked
// once for each way the mask comes to it, so Z is walked for "Z" even
// after A was walked for "**".
TEST(Masks, FoldersThatShareACluster)
{
	ImageEntry z = image_folder("Z", {});
	z.cross_link = "A";
	TempDir dir;
	write_file(dir.at("D.IMG"), fat_image({image_folder("A", {image_file(
	    "P.PCG", program_set_file({"Shared"}))}), z}));
	const std::string s = walk_separator();
	const struct {
		const char *mask;
		std::string path;
	} cases[] = {
	    {"D.IMG/**/Z/*.*", "D.IMG/Z" + s + "P.PCG"},
	    {"D.IMG/**/A/*.*", "D.IMG/A" + s + "P.PCG"},
	    {"D.IMG/Z/*.*", "D.IMG/Z/P.PCG"},
	    {"D.IMG/**/*.*", "D.IMG/A" + s + "P.PCG"},
	    {"D.IMG/*/*.*", "D.IMG/A" + s + "P.PCG"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, listing(line("Shared", c.path))) << c.mask;
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(r.status, 0) << c.mask;
	}
}

// Inside an image, a folder 65 levels down is not entered and is named
// once, however many entries name it.
TEST(Masks, TooDeepInsideAnImage)
{
	std::string path;
	for (int level = 1; level <= 65; level++)
		path += (level > 1 ? "/" : "") + std::string("D") +
		    std::to_string(level);
	std::vector<ImageEntry> level64 = {image_file("IN64.PCG",
	    program_set_file({"Level 64"})), image_folder("D65", {image_file(
	    "IN65.PCG", program_set_file({"Level 65"}))})};
	for (int i = 100; i < 200; i++) {
		ImageEntry again = image_folder("E" + std::to_string(i), {});
		again.cross_link = path;
		level64.push_back(again);
	}
	ImageEntry tree = image_folder("D64", level64);
	for (int level = 63; level >= 1; level--)
		tree = image_folder("D" + std::to_string(level), {tree});
	TempDir dir;
	write_file(dir.at("X.IMG"), fat_image({tree}));
	const std::string s = walk_separator();
	std::string found = "X.IMG/D1";
	for (int level = 2; level <= 64; level++)
		found += s + "D" + std::to_string(level);
	RunResult r = run_nomsek_in(dir.path, {"-m", "X.IMG/**/*.*"});
	EXPECT_EQ(r.out, listing("Level 64  \tD11\t" + found + s +
	    "IN64.PCG\t\n"));
	EXPECT_EQ(r.err, "nomsek: " + found + s + "D65: deeper than 64 "
	    "folders, not entered\n");
	EXPECT_EQ(r.status, 2);
}

// A tree six folders deep, an image on the way: the same listing for one
// "**" and for many, and for "**" on either side of a folder's name.
TEST(Masks, EachFileOnceWhateverTheMask)
{
	TempDir dir;
	const std::string s = walk_separator();
	std::string path = "tree";
	for (int level = 1; level <= 6; level++) {
		std::string name = "L" + std::to_string(level);
		path += "/" + name;
		fs::create_directories(dir.at(path));
		write_file(dir.at(path + "/P.PCG"), program_set_file({name}));
	}
	write_file(dir.at("tree/L1/L2/D.IMG"), fat_image({image_folder("L3",
	    {image_file("Q.PCG", program_set_file({"InImage"}))})}));
	RunResult one = run_nomsek_in(dir.path, {"-m", "tree/**/*.*"});
	std::string found = "tree/L1";
	std::string lines = line("L1", found + s + "P.PCG");
	found += s + "L2";
	lines += line("L2", found + s + "P.PCG") + line("InImage", found + s +
	    "D.IMG" + s + "L3" + s + "Q.PCG");
	for (int level = 3; level <= 6; level++) {
		found += s + "L" + std::to_string(level);
		lines += line("L" + std::to_string(level), found + s + "P.PCG");
	}
	EXPECT_EQ(one.out, listing(lines));
	EXPECT_EQ(one.status, 0);
	for (int n : {2, 5, 50}) {
		std::string mask = "tree/";
		for (int k = 0; k < n; k++)
			mask += "**/";
		RunResult many = run_nomsek_in(dir.path, {"-m", mask + "*.*"});
		EXPECT_EQ(many.out, one.out) << n;
		EXPECT_EQ(many.err, "") << n;
	}
	// Below any L3: the image's and the tree's, each once.
	RunResult around = run_nomsek_in(dir.path, {"-m", "tree/**/L3/**/*.*"});
	EXPECT_EQ(around.out, listing(lines.substr(lines.find("InImage"))));
}

}  // namespace
