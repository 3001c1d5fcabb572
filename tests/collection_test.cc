/*
 * End to end: whole collections in one run, folder trees and disk images.
 * The central test lists a collection of images and the same files
 * unpacked into folders of the same names, and wants the same bytes.
 * Images come from the fixture writer and from dosfstools and mtools.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

const char no_files[] = "No KORG files found\n";

struct Disk {
	std::string name;
	std::vector<ImageEntry> entries;
	ImageGeometry geometry = floppy_1440k();
};

// Writes the entries as files and folders under dir.
void
write_tree(const std::string &dir, const std::vector<ImageEntry> &entries)
{
	fs::create_directories(dir);
	for (const ImageEntry &e : entries) {
		if (e.deleted || e.attributes != 0)
			continue;
		if (e.folder)
			write_tree(dir + "/" + e.name, e.children);
		else
			write_file(dir + "/" + e.name, e.data);
	}
}

void
write_images(const std::string &dir, const std::vector<Disk> &disks)
{
	fs::create_directories(dir);
	for (const Disk &d : disks)
		write_file(dir + "/" + d.name, fat_image(d.entries, d.geometry));
}

void
write_folders(const std::string &dir, const std::vector<Disk> &disks)
{
	for (const Disk &d : disks)
		write_tree(dir + "/" + d.name, d.entries);
}

// A collection as owners keep one: floppies of several sizes, long and
// mixed-case names, folders inside images, a FAT16 volume.
std::vector<Disk>
collection()
{
	std::vector<ImageEntry> examples = examples_as_entries();
	std::vector<Disk> disks;
	disks.push_back({"DSKA0000.IMG", examples});
	disks.push_back({"DSKA0001.IMG", {
	    image_file("Grand Piano Set.PCG",
	        program_set_file({"GrandPiano", "Upright"})),
	    image_file("mine.sty", examples[2].data),
	    image_folder("Gig 2019", {image_file("Live.Arr", examples[1].data),
	        image_folder("OLD", {image_file("SONGS.SNG",
	            examples[4].data)})}),
	}, floppy_720k()});
	disks.push_back({"DSKA0002.IMG", {image_file("GIG.BSQ",
	    examples[0].data)}, floppy_2880k()});
	disks.push_back({"dska0003.ima", {image_file("BIG.PCG",
	    program_set_file({"Piano 16"}))}, fat16_volume(16)});
	disks.push_back({"DSKA0004.IMG", {}});
	return disks;
}

std::string
listing_of(const std::string &dir, const std::vector<std::string> &args)
{
	RunResult r = run_nomsek_in(dir, args);
	return r.out + "|" + r.err + "|" + std::to_string(r.status);
}

TEST(Collections, ImagesListAsTheirFilesUnpacked)
{
	TempDir images, folders;
	write_images(images.at("disks"), collection());
	write_folders(folders.at("disks"), collection());
	const std::vector<std::vector<std::string>> runs = {
		{"-m", "disks/*.IMG/*.*"},
		{"-m", "disks/*.im?/*.*", "piano"},
		{"-m", "disks/**/*.*"},
		{"-m", "disks/**/*.STY", "-p"},
		{"-m", "disks/*/*/*.*"},
		{"-m", "disks/*/gig*/**/*.*"},
		{"-m", "disks/DSKA0001.IMG/Gig 2019/*.*"},
		{"-m", "**/*.ARR", "--csv"},
		{"-m", "disks/*.IMG/*.*", "--json"},
	};
	for (const auto &args : runs) {
		std::string from_images = listing_of(images.path, args);
		EXPECT_EQ(from_images, listing_of(folders.path, args))
		    << args[1];
		for (char &c : from_images)
			c = static_cast<char>(std::tolower(c));
		EXPECT_NE(from_images.find("piano"), std::string::npos)
		    << args[1];
	}
}

TEST(Collections, OrderIsFilesThenFoldersEachInByteOrder)
{
	TempDir dir;
	write_images(dir.at("disks"), collection());
	const std::string s = walk_separator();
	RunResult r = run_nomsek_in(dir.path, {"-m", "disks/**/*.*", "pian",
	    "upri"});
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Piano Bal \tA11\tdisks/DSKA0000.IMG" + s + "LIVE.ARR\tuses U2,D11,D23\n"
	    "PIANO BAL \tU2\tdisks/DSKA0000.IMG" + s + "MINE.STY\tuses D11\n"
	    "GrandPiano\tD11\tdisks/DSKA0000.IMG" + s + "PIANOS.PCG\t\n"
	    "E.Piano 1 \tD13\tdisks/DSKA0000.IMG" + s + "PIANOS.PCG\t\n"
	    "E.Piano 2 \tD14\tdisks/DSKA0000.IMG" + s + "PIANOS.PCG\t\n"
	    "Piano Solo\tS1\tdisks/DSKA0000.IMG" + s + "SONGS.SNG\tuses D11empty\n"
	    "GrandPiano\tD11\tdisks/DSKA0001.IMG" + s + "Grand Piano Set.PCG\t\n"
	    "Upright   \tD12\tdisks/DSKA0001.IMG" + s + "Grand Piano Set.PCG\t\n"
	    "PIANO BAL \tU2\tdisks/DSKA0001.IMG" + s + "mine.sty\tuses D11\n"
	    "Piano Bal \tA11\tdisks/DSKA0001.IMG" + s + "Gig 2019" + s +
	        "Live.Arr\tuses U2,D11,D23\n"
	    "Piano Solo\tS1\tdisks/DSKA0001.IMG" + s + "Gig 2019" + s + "OLD" + s +
	        "SONGS.SNG\tuses D11empty\n"
	    "Piano 16  \tD11\tdisks/dska0003.ima" + s + "BIG.PCG\t\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

TEST(Collections, ImagesWhereAFolderStands)
{
	TempDir dir;
	write_images(dir.at("disks"), collection());
	write_file(dir.at("disks/JUNK.IMG"), Bytes(4096, 'x'));
	write_file(dir.at("disks/PLAIN.PCG"), program_set_file({"Outside"}));
	write_images(dir.at("disks"), {{"B.IMG", {image_folder("B", {
	    image_folder("B", {image_file("PIANOS.PCG",
	        program_set_file({"GrandPiano"}))})})}}});
	const std::string s = walk_separator();
	auto found = [](const std::string &path) {
		return std::string(listing_heading) + "Piano 16  \tD11\t" +
		    path + "\t\n";
	};
	const std::string junk = "nomsek: cannot read disk image "
	    "disks/JUNK.IMG: no FAT volume, banks, partition table or HFE "
	    "tracks\n";
	const struct {
		std::vector<std::string> args;
		std::string out, err;
		int status;
	} cases[] = {
		// A plain component, and the image as the whole mask.
		{{"-m", "disks/dska0003.ima/*.PCG"},
		    found("disks/dska0003.ima/BIG.PCG"), "", 0},
		{{"-m", "disks/dska0003.ima"},
		    found("disks/dska0003.ima" + s + "BIG.PCG"), "", 0},
		{{"-m", "disks/DSKA0001.IMG/gig 2019/old/*.*", "solo"},
		    std::string(listing_heading) + "Piano Solo\tS1\t"
		    "disks/DSKA0001.IMG/gig 2019/old/SONGS.SNG\tuses D11empty\n",
		    "", 0},
		// Behind a wildcard, a plain name fits where it is found.
		{{"-m", "disks/*/gig 2019/old/*.*", "solo"},
		    std::string(listing_heading) + "Piano Solo\tS1\t"
		    "disks/DSKA0001.IMG" + s + "Gig 2019" + s + "OLD" + s +
		    "SONGS.SNG\tuses D11empty\n", junk, 2},
		// A directory is walked again for another part of the mask.
		{{"-m", "disks/B.IMG/**/B/*.*", "grand"},
		    std::string(listing_heading) + "GrandPiano\tD11\t"
		    "disks/B.IMG/B" + s + "B" + s + "PIANOS.PCG\t\n", "", 0},
		{{"-m", "disks/DSKA0001.IMG/NOSUCH/*.*"}, no_files,
		    "nomsek: cannot open folder disks/DSKA0001.IMG/NOSUCH: No "
		    "such file or directory\n", 2},
		// A plain name is the whole name.
		{{"-m", "disks/DSKA0001.IMG/gig/*.*"}, no_files,
		    "nomsek: cannot open folder disks/DSKA0001.IMG/gig: No "
		    "such file or directory\n", 2},
		{{"-m", "disks/DSKA0001.IMG/mine.sty/*.*"}, no_files,
		    "nomsek: cannot open folder disks/DSKA0001.IMG/mine.sty: "
		    "Not a directory\n", 2},
		// A file with an image's name that holds no volume, wherever
		// it stands.
		{{"-m", "disks/JUNK.IMG/*.*"}, no_files, junk, 2},
		{{"-m", "disks/JUNK.IMG"}, no_files, junk, 2},
		{{"-m", "disks/*.IMG/*.*", "Outside"},
		    "No matching names found\n", junk, 2},
		// The file part names images too: their own files.
		{{"-m", "disks/*.*", "16"}, std::string(listing_heading) +
		    "16BEAT    \tU3\tdisks/DSKA0000.IMG" + s +
		    "MINE.STY\tuses D45,Dr8\n"
		    "16BEAT    \tU3\tdisks/DSKA0001.IMG" + s +
		    "mine.sty\tuses D45,Dr8\n" +
		    found("disks/dska0003.ima" + s + "BIG.PCG").substr(
		    std::string(listing_heading).size()), junk, 2},
		{{"-m", "disks/*.*", "Outside"}, std::string(listing_heading) +
		    "Outside   \tD11\tdisks/PLAIN.PCG\t\n", junk, 2},
		{{"-m", "disks/DSKA0004.IMG"}, no_files, "", 0},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, c.args);
		EXPECT_EQ(r.out, c.out) << c.args[1];
		EXPECT_EQ(r.err, c.err) << c.args[1];
		EXPECT_EQ(r.status, c.status) << c.args[1];
	}
	RunResult r = run_nomsek_in(dir.at("disks"), {"16"});
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "16BEAT    \tU3\tDSKA0000.IMG" + s + "MINE.STY\tuses D45,Dr8\n"
	    "16BEAT    \tU3\tDSKA0001.IMG" + s + "mine.sty\tuses D45,Dr8\n"
	    "Piano 16  \tD11\tdska0003.ima" + s + "BIG.PCG\t\n");
	EXPECT_EQ(r.err, "nomsek: cannot read disk image JUNK.IMG: no FAT "
	    "volume, banks, partition table or HFE tracks\n");
}

TEST(Collections, HiddenDeletedAndLabelsArePassedOver)
{
	ImageEntry hidden = image_file("HIDDEN.PCG", program_set_file({"X"}));
	hidden.attributes = 0x02;
	ImageEntry system = image_file("SYSTEM.PCG", program_set_file({"X"}));
	system.attributes = 0x04;
	ImageEntry gone = image_file("GONE.PCG", program_set_file({"X"}));
	gone.deleted = true;
	ImageEntry gone_folder = image_folder("OLD", {image_file("IN.PCG",
	    program_set_file({"X"}))});
	gone_folder.deleted = true;
	TempDir dir;
	write_images(dir.at("disks"), {{"A.IMG", {hidden, system, gone,
	    gone_folder, image_file("SEEN.PCG", program_set_file({"X"}))}}});
	fs::create_directories(dir.at("disks/.hidden"));
	write_file(dir.at("disks/.hidden/B.PCG"), program_set_file({"X"}));
	RunResult r = run_nomsek_in(dir.path, {"-m", "disks/**/*.*"});
	EXPECT_EQ(r.out, std::string(listing_heading) + "X         \tD11\t"
	    "disks/A.IMG" + walk_separator() + "SEEN.PCG\t\n");
	EXPECT_EQ(r.status, 0);
}

// The script, run in the folder of the images, by which mtools unpacks
// the image name into ../unpacked/name.
std::string
unpack_with_mtools(const std::string &name)
{
	return "mkdir -p ../unpacked/" + name + "; "
	    "mcopy -s -i " + name + " '::*' ../unpacked/" + name + "; ";
}

// nomsek's listing of the images in disks, which must be the listing of
// the files unpacked from them into unpacked, but for the folder that
// holds them.
std::string
listing_as_unpacked(const std::string &dir,
    const std::vector<std::string> &patterns)
{
	std::vector<std::string> args = {"-m", "disks/**/*.*"};
	std::vector<std::string> unpacked = {"-m", "unpacked/**/*.*"};
	args.insert(args.end(), patterns.begin(), patterns.end());
	unpacked.insert(unpacked.end(), patterns.begin(), patterns.end());
	RunResult images = run_nomsek_in(dir, args);
	RunResult folders = run_nomsek_in(dir, unpacked);
	EXPECT_EQ(images.status, 0);
	EXPECT_EQ(images.err, "");
	std::string expected = folders.out;
	for (size_t at; (at = expected.find("unpacked/")) != std::string::npos;)
		expected.replace(at, 9, "disks/");
	EXPECT_EQ(images.out, expected);
	return images.out;
}

// dosfstools and mtools write the images here; mtools unpacks them again
// for the folders to compare with.
TEST(Collections, ImagesMadeByDosfstoolsAndMtools)
{
	TempDir dir;
	write_examples(dir.at(""));
	write_file(dir.at("Grand Piano Set.PCG"),
	    program_set_file({"GrandPiano", "Upright"}));
	write_file(dir.at("mine.sty"), read_file(dir.at("MINE.STY")));
	const char *const formats[] = {
		"-F 12 DSKA0000.IMG 1440",
		"-F 12 DSKA0001.IMG 720",
		"-F 12 DSKA0002.IMG 2880",
		"-F 16 DSKA0003.IMG 16384",
		"-F 16 -S 4096 DSKA0004.IMG 65536",
		"-F 12 -S 1024 DSKA0005.IMG 1440",
		"-F 12 -S 2048 -r 256 DSKA0006.IMG 1440",
	};
	std::string script = "set -e; export MTOOLS_SKIP_CHECK=1; "
	    "mkdir disks unpacked; cd disks; ";
	for (const char *f : formats) {
		std::string name = std::string(f).substr(
		    std::string(f).find("DSKA"), 12);
		script += "mkfs.fat -C " + std::string(f) + " >/dev/null; "
		    "mmd -i " + name + " ::SUB '::Gig 2019'; "
		    "mcopy -i " + name + " ../*.PCG ../*.STY ::; "
		    "mcopy -i " + name + " ../LIVE.ARR ../GIG.BSQ '::Gig 2019'; "
		    "mcopy -i " + name + " ../SONGS.SNG ../mine.sty ::SUB; " +
		    unpack_with_mtools(name);
	}
	RunResult made = run_shell_in(dir.path, script);
	ASSERT_EQ(made.status, 0) << script << "\n" << made.out << made.err;
	for (const auto &patterns : std::vector<std::vector<std::string>>{
	    {}, {"piano"}}) {
		std::string out = listing_as_unpacked(dir.path, patterns);
		EXPECT_NE(out.find("Grand Piano Set.PCG"), std::string::npos);
		EXPECT_NE(out.find("Gig 2019"), std::string::npos);
	}
}

// The fixture writer's images at the edges of a volume, as mtools unpacks
// them: a file in the last cluster, a FAT16 volume of the fewest clusters
// it can have, a file in two pieces, each lower-case flag alone, and a
// long name of two parts whose first part does not belong to its 8.3
// name.  The program sets' two drum kits lie past their first 512 bytes.
TEST(Collections, EdgesOfAVolumeListAsMtoolsUnpacksThem)
{
	std::vector<std::string> programs;
	for (int i = 0; i < 64; i++)
		programs.push_back("Fill " + std::to_string(i));
	programs.push_back("Kit 1");
	programs.push_back("Kit 2");
	const Bytes set = program_set_file(programs);
	const Bytes style = examples_as_entries()[2].data;
	ImageEntry last = image_file("LAST.PCG", set);
	last.clusters = {image_layout(floppy_720k()).clusters + 1};
	// Files in pieces, as a disk long in use holds them: PIECES.PCG in
	// clusters 2 and 4, KEEP.STY in 3 and from 5 on.
	ImageEntry pieces = image_file("PIECES.PCG", set);
	pieces.clusters = {2, 4};
	ImageEntry damaged = image_file("Grand Piano Set.PCG", set);
	damaged.damaged_long_part = 1;
	const std::vector<Disk> disks = {
	    {"LAST.IMG", {last}, floppy_720k()},
	    {"FAT16.IMG", {image_file("MINE.STY", style)},
	        volume_of_clusters(4085)},
	    {"PIECES.IMG", {pieces, image_file("KEEP.STY", style)}},
	    {"NAMES.IMG", {damaged, image_file("pianos.PCG", set),
	        image_file("MINE.sty", style)}},
	};
	TempDir dir;
	write_images(dir.at("disks"), disks);
	std::string script = "set -e; export MTOOLS_SKIP_CHECK=1; cd disks; ";
	for (const Disk &d : disks)
		script += unpack_with_mtools(d.name);
	RunResult made = run_shell_in(dir.path, script);
	ASSERT_EQ(made.status, 0) << made.out << made.err;
	const std::string s = walk_separator();
	std::string out = listing_as_unpacked(dir.path, {"kit", "piano"});
	for (const std::string &line : {
	    "Kit 2     \tDr8\tdisks/LAST.IMG" + s + "LAST.PCG\t\n",
	    "PIANO BAL \tU2\tdisks/FAT16.IMG" + s + "MINE.STY\tuses D11\n",
	    "Kit 2     \tDr8\tdisks/PIECES.IMG" + s + "PIECES.PCG\t\n",
	    "Kit 2     \tDr8\tdisks/NAMES.IMG" + s + "GRANDP~1.PCG\t\n",
	    "Kit 2     \tDr8\tdisks/NAMES.IMG" + s + "pianos.PCG\t\n",
	    "PIANO BAL \tU2\tdisks/NAMES.IMG" + s + "MINE.sty\tuses D11\n"})
		EXPECT_NE(out.find(line), std::string::npos) << line;
}

TEST(Collections, LinkLoopsAndDeepTrees)
{
	TempDir dir;
	fs::create_directories(dir.at("tree/a/b"));
	write_file(dir.at("tree/a/b/IN.PCG"), program_set_file({"Deep"}));
	fs::create_directory_symlink("../..", dir.at("tree/a/b/up"));
	fs::create_directory_symlink("b", dir.at("tree/a/same"));
	const std::string s = walk_separator();
	RunResult r = run_nomsek_in(dir.path, {"-m", "tree/**/*.PCG"});
	EXPECT_EQ(r.out, std::string(listing_heading) +
	    "Deep      \tD11\ttree/a" + s + "b" + s + "IN.PCG\t\n"
	    "Deep      \tD11\ttree/a" + s + "same" + s + "IN.PCG\t\n");
	EXPECT_EQ(r.status, 0);
	// 70 levels: the walk stops at 64 below where it began.
	std::string path = dir.at("deep");
	fs::create_directory(path);
	for (int level = 1; level <= 70; level++) {
		path += "/d";
		fs::create_directory(path);
		if (level == 64 || level == 65)
			write_file(path + "/L" + std::to_string(level) + ".PCG",
			    program_set_file({"Level"}));
	}
	r = run_nomsek_in(dir.at("deep"), {"-m", "**/*.PCG"});
	std::string level64;
	for (int level = 1; level <= 64; level++)
		level64 += "d" + s;
	EXPECT_EQ(r.out, std::string(listing_heading) + "Level     \tD11\t" +
	    level64 + "L64.PCG\t\n");
	EXPECT_EQ(r.err, "nomsek: " + level64 + "d: deeper than 64 folders, "
	    "not entered\n");
	EXPECT_EQ(r.status, 2);
}

TEST(Collections, ImageThatCannotBeRead)
{
	SKIP_WITHOUT_UNPRIVILEGED_RUNS();
	TempDir dir;
	chmod(dir.path.c_str(), 0755);
	write_images(dir.at("disks"), collection());
	chmod(dir.at("disks").c_str(), 0755);
	for (const Disk &d : collection())
		chmod(dir.at("disks/" + d.name).c_str(), 0644);
	chmod(dir.at("disks/DSKA0001.IMG").c_str(), 0);
	RunResult r = run_nomsek_in(dir.path, {"-m", "disks/*.IMG/*.*",
	    "16"}, true);
	EXPECT_EQ(r.out, std::string(listing_heading) + "16BEAT    \tU3\t"
	    "disks/DSKA0000.IMG/MINE.STY\tuses D45,Dr8\n");
	EXPECT_EQ(r.err, "nomsek: cannot read disk image disks/DSKA0001.IMG: "
	    "Permission denied\n");
	EXPECT_EQ(r.status, 2);
}

// Damaged images among good ones: each is no volume, or is read as far
// as it goes, and each is said; the run ends with status 2 and leaves
// every file as it was.
TEST(Collections, DamagedImages)
{
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	std::vector<ImageEntry> entries = examples_as_entries();
	entries.push_back(image_folder("SUB", {image_file("X.PCG",
	    program_set_file({"Inner"}))}));
	Bytes good = fat_image(entries, g, &clusters);
	ImageLayout l = image_layout(g);
	std::vector<std::pair<std::string, Bytes>> images;
	auto damaged = [&](const std::string &name, auto change) {
		Bytes b = good;
		change(b);
		images.push_back({name, b});
	};
	damaged("CUT.IMG", [&](Bytes &b) { b.resize(l.data_at + 700); });
	damaged("SHORT.IMG", [&](Bytes &b) { b.resize(300); });
	damaged("NOFAT.IMG", [&](Bytes &b) { b[16] = 0; });
	damaged("LOOP.IMG", [&](Bytes &b) {
		for (const auto &[path, c] : clusters)
			put_fat_entry(b, g, c, c);
	});
	damaged("SUBLOOP.IMG", [&](Bytes &b) {
		// SUB's entries name SUB itself and the root as folders.
		size_t sub = l.data_at + (clusters["SUB"] - 2) * l.cluster_size;
		std::copy(b.begin() + static_cast<long>(sub),
		    b.begin() + static_cast<long>(sub) + 32,
		    b.begin() + static_cast<long>(sub) + 96);
		b[sub + 96] = 'L';
		b[sub + 128] = 'R';
		b[sub + 128 + 11] = 0x10;
		put_word(b, sub + 128 + 26, 0);
	});
	damaged("WILD.IMG", [&](Bytes &b) {
		for (size_t at = l.fat_at + 3; at < l.root_at; at++)
			b[at] = static_cast<unsigned char>(at * 37);
	});
	damaged("BIGSIZE.IMG", [&](Bytes &b) {
		for (size_t at = l.root_at + 32; at < l.root_at + 32 * 8;
		    at += 32)
			put_long(b, at + 28, 0xFFFFFFF0);
	});
	TempDir dir;
	fs::create_directories(dir.at("disks"));
	for (const auto &[name, bytes] : images)
		write_file(dir.at("disks/" + name), bytes);
	write_file(dir.at("disks/GOOD.IMG"), good);
	auto before = read_file(dir.at("disks/LOOP.IMG"));
	RunResult r = run_nomsek_in(dir.path, {"-m", "disks/*.IMG/**/*.*"});
	EXPECT_EQ(r.status, 2);
	const std::string s = walk_separator();
	for (const char *line : {"cannot read disk image disks/NOFAT.IMG: no "
	    "FAT volume, banks, partition table or HFE tracks\n", "cannot read "
	    "disk image disks/SHORT.IMG: no FAT volume, banks, partition "
	    "table or HFE tracks\n"})
		EXPECT_NE(r.err.find(line), std::string::npos) << line;
	EXPECT_NE(r.err.find("nomsek: disks/CUT.IMG" + s + "GIG.BSQ: damaged: "
	    "its clusters end after 700 of 2564 bytes\n"), std::string::npos);
	EXPECT_NE(r.err.find("nomsek: disks/LOOP.IMG" + s + "PIANOS.PCG: "
	    "damaged: its clusters end after 512 of 702 bytes\n"),
	    std::string::npos);
	EXPECT_EQ(r.err.find("GOOD.IMG"), std::string::npos);
	EXPECT_NE(r.out.find("disks/GOOD.IMG" + walk_separator() + "SUB" +
	    walk_separator() + "X.PCG"), std::string::npos);
	EXPECT_EQ(read_file(dir.at("disks/LOOP.IMG")), before);
	for (const auto &[name, bytes] : images)
		EXPECT_EQ(read_file(dir.at("disks/" + name)), bytes) << name;
}

// Folders that start one cluster further into one long directory chain:
// each would be a directory of up to 2 MB, read and held 64 deep, had
// CHAIN not claimed the chain's clusters first.  CHAIN's 45,550 folders
// are empty, and the file beside CHAIN is found.
TEST(Collections, FoldersInsideOneDirectoryChain)
{
	TempDir dir;
	write_file(dir.at("X.IMG"), chained_folders_image(floppy_1440k(),
	    nullptr, {image_file("IN.PCG", program_set_file({"Beside"}))}));
	const struct {
		const char *mask;
		std::string out;
	} cases[] = {
		{"X.IMG/**/*.*", std::string(listing_heading) +
		    "Beside    \tD11\tX.IMG/IN.PCG\t\n"},
		{"X.IMG/*/*/*.*", no_files},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, c.out) << c.mask;
		EXPECT_EQ(r.err, "") << c.mask;
		EXPECT_EQ(r.status, 0) << c.mask;
	}
}

// Every directory of a chain 16 deep is named twice by its parent: a
// walk that took every path would list the file 2^16 times, and at the
// depth a walk allows, never end.  Each directory is read once, and the
// file is listed once.
TEST(Collections, DirectoriesNamedFromManyPlaces)
{
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	ImageEntry deepest = image_file("X.PCG", program_set_file({"Deep"}));
	ImageEntry tree = deepest;
	std::string path = "";
	const int depth = 16;
	for (int level = depth; level >= 1; level--)
		tree = image_folder("D" + std::to_string(level), {tree});
	Bytes image = fat_image({tree}, g, &clusters);
	ImageLayout l = image_layout(g);
	// The entry of D(k+1) in Dk, and of D1 in the root, copied behind
	// itself under the name E.
	size_t at = l.root_at + 32;
	std::copy(image.begin() + static_cast<long>(at),
	    image.begin() + static_cast<long>(at) + 32,
	    image.begin() + static_cast<long>(at) + 32);
	image[at + 32] = 'E';
	for (int level = 1; level < depth; level++) {
		path += (level > 1 ? "/" : "") + std::string("D") +
		    std::to_string(level);
		size_t dir = l.data_at + (clusters[path] - 2) * l.cluster_size;
		std::copy(image.begin() + static_cast<long>(dir) + 64,
		    image.begin() + static_cast<long>(dir) + 96,
		    image.begin() + static_cast<long>(dir) + 96);
		image[dir + 96] = 'E';
	}
	TempDir dir;
	write_file(dir.at("X.IMG"), image);
	RunResult r = run_nomsek_in(dir.path, {"-m", "X.IMG/**/*.*"});
	std::string expected = "X.IMG/D1";  // the mask's text, then as found
	for (int level = 2; level <= depth; level++)
		expected += walk_separator() + "D" + std::to_string(level);
	EXPECT_EQ(r.out, std::string(listing_heading) + "Deep      \tD11\t" +
	    expected + walk_separator() + "X.PCG\t\n");
	EXPECT_EQ(r.status, 0);
}

}  // namespace
