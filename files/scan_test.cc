/*
 * The walk's work, counted: hostile images whose entries name one folder
 * or one file many times, and masks with many "**", cost what a plain
 * image or one "**" costs, and list what those list.  A file whose every
 * entry is listed is opened once and each of its bytes read once.
 */
#include "files/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/output.h"
#include "listing/details.h"
#include "listing/forms.h"
#include "tests/fixture.h"
#include "platform/dir.h"
#include "tests/examples.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/temp_dir.h"
#ifndef _WIN32
#include "tests/fixture_archive.h"
#endif

namespace {

struct Scan {
	std::string out, err;
	ScanWork work;
};

// Scans mask as a run would, with the one pattern "*", into the listing,
// or with links into the links' listing, and takes what it wrote.
Scan
scan(const std::string &mask, bool links = false)
{
	Scan s{};
	const char *const patterns[] = {"*"};
	RunCounts counts;
	std::vector<CallPattern> uses;
	FormSetup setup{counts, false, Screen::None, mask.c_str(), 1,
	    patterns, uses};
	std::unique_ptr<EntrySink> listing = links ?
	    links_form(OutputForm::Listing, setup) : listing_form(setup);
	WalkReport report{*listing, counts};
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	scan_files(mask.c_str(), 1, patterns, report, &s.work);
	out_flush();
	s.out = testing::internal::GetCapturedStdout();
	s.err = testing::internal::GetCapturedStderr();
	return s;
}

Bytes
pianos()
{
	for (const auto &[name, bytes] : example_files())
		if (name == "PIANOS.PCG")
			return bytes;
	return {};
}

std::string
joined(const std::vector<std::string> &names)
{
	std::string path;
	for (const std::string &name : names)
		path += (path.empty() ? "" : std::string(1, path_separator)) +
		    name;
	return path;
}

// A folder whose 44,800 entries all name that folder: the most a
// 1.44 MB floppy holds.  It is read once, for each mask.
TEST(Walk, FolderWhoseEntriesNameItself)
{
	std::vector<ImageEntry> loop = {image_file("PIANOS.PCG", pianos())};
	for (int i = 0; i < 44800; i++) {
		ImageEntry self = image_folder("D" + std::to_string(10000 + i),
		    {});
		self.cross_link = "LOOP";
		loop.push_back(self);
	}
	TempDir dir;
	dir.write("X.IMG", fat_image({image_folder("LOOP", loop)}));
	dir.write("PLAIN.IMG", fat_image({image_folder("LOOP",
	    {image_file("PIANOS.PCG", pianos())})}));
	for (const char *mask : {"/**/*.*", "/*/*.*", "/*/*/*/*/*.*",
	    "/**/D1*/**/*/*.*"}) {
		std::string hostile = dir.at("X.IMG") + mask;
		std::string plain = dir.at("PLAIN.IMG") + mask;
		Scan h = scan(hostile), p = scan(plain);
		EXPECT_EQ(h.work.folders_read, p.work.folders_read) << mask;
		EXPECT_EQ(h.work.folders_read, 2u) << mask;
		// The folder read once: about the image's size as directory.
		EXPECT_LE(h.work.directory_bytes, 1474560u) << mask;
		EXPECT_GT(h.work.directory_bytes, 1400000u) << mask;
		EXPECT_EQ(h.work.files_searched, p.work.files_searched) << mask;
		EXPECT_EQ(h.err, "") << mask;
		std::string expected = p.out;
		for (size_t at; (at = expected.find("PLAIN.IMG")) !=
		    std::string::npos;)
			expected.replace(at, 9, "X.IMG");
		EXPECT_EQ(h.out, expected) << mask;
	}
}

// Forty folders of fifteen entries each, all naming one 702-byte program
// set: it is searched and listed once, and the cross-link is said once.
TEST(Walk, FilesThatNameOneProgramSet)
{
	std::vector<ImageEntry> root = {image_file("PIANOS.PCG", pianos())};
	for (int f = 10; f < 50; f++) {
		std::vector<ImageEntry> links;
		for (int i = 10; i < 25; i++) {
			ImageEntry link = image_file("P" + std::to_string(i) +
			    ".PCG", pianos());
			link.cross_link = "PIANOS.PCG";
			links.push_back(link);
		}
		root.push_back(image_folder("F" + std::to_string(f), links));
	}
	TempDir dir;
	dir.write("X.IMG", fat_image(root));
	dir.write("PLAIN.IMG", fat_image({image_file("PIANOS.PCG",
	    pianos())}));
	Scan h = scan(dir.at("X.IMG") + "/**/*.*");
	Scan p = scan(dir.at("PLAIN.IMG") + "/**/*.*");
	EXPECT_EQ(h.work.files_searched, 1u);
	EXPECT_EQ(h.work.folders_read, 41u);
	std::string expected = p.out;
	for (size_t at; (at = expected.find("PLAIN.IMG")) != std::string::npos;)
		expected.replace(at, 9, "X.IMG");
	EXPECT_EQ(h.out, expected);
	EXPECT_EQ(h.err, "nomsek: " + dir.at("X.IMG") + "/" +
	    joined({"F10", "P10.PCG"}) + ": cross-linked files, searched "
	    "once\n");
}

// The links read the files of a place that the mask leaves out as well,
// but no more of them than the image holds: of 200 program sets that
// share their first cluster or their last with one, that one is read, in
// silence, and the links are those of the one set.
TEST(Walk, FilesLeftOutThatShareClustersAreReadOnce)
{
	Bytes style = style_file({{"Beat", {program_word('D', 1, 1)}}});
	std::vector<ImageEntry> root = {image_file("PIANOS.PCG", pianos()),
	    image_file("S.STY", style)};
	for (int i = 100; i < 200; i++) {
		ImageEntry head = image_file("Q" + std::to_string(i) + ".PCG",
		    pianos());
		head.cross_link = "PIANOS.PCG";
		ImageEntry tail = image_file("T" + std::to_string(i) + ".PCG",
		    pianos());
		tail.tail_of = "PIANOS.PCG";
		root.push_back(head);
		root.push_back(tail);
	}
	TempDir dir;
	dir.write("X.IMG", fat_image(root));
	dir.write("PLAIN.IMG", fat_image({image_file("PIANOS.PCG", pianos()),
	    image_file("S.STY", style)}));
	Scan h = scan(dir.at("X.IMG") + "/*.STY", true);
	Scan p = scan(dir.at("PLAIN.IMG") + "/*.STY", true);
	EXPECT_EQ(h.work.files_searched, 2u);
	std::string expected = p.out;
	for (size_t at; (at = expected.find("PLAIN.IMG")) != std::string::npos;)
		expected.replace(at, 9, "X.IMG");
	EXPECT_EQ(h.out, expected);
	EXPECT_NE(h.out.find("D11  held      GrandPiano  PIANOS.PCG"),
	    std::string::npos) << h.out;
	EXPECT_EQ(h.err, "");
	// A file left out never keeps a chosen one from being read, though
	// it comes first and shares its clusters.
	ImageEntry first = image_file("A.STY", pianos());
	first.cross_link = "PIANOS.PCG";
	dir.write("Y.IMG", fat_image({image_file("PIANOS.PCG", pianos()),
	    image_file("S.STY", style), first}));
	Scan y = scan(dir.at("Y.IMG") + "/*.PCG", true);
	p = scan(dir.at("PLAIN.IMG") + "/*.PCG", true);
	expected = p.out;
	for (size_t at; (at = expected.find("PLAIN.IMG")) != std::string::npos;)
		expected.replace(at, 9, "Y.IMG");
	EXPECT_EQ(y.out, expected);
	EXPECT_EQ(y.work.files_searched, 2u);
	EXPECT_EQ(y.err, "");
}

// However many "**" a mask holds, each folder is read once and each file
// searched once.
TEST(Walk, ManyStarStarsCostWhatOneCosts)
{
	TempDir dir;
	std::string path = dir.at("tree");
	for (int level = 1; level <= 6; level++) {
		path += "/L" + std::to_string(level);
		std::filesystem::create_directories(path);
		write_file(path + "/P.PCG", pianos());
	}
	dir.write("tree/L1/D.IMG", fat_image({image_folder("A", {
	    image_folder("B", {image_file("Q.PCG", pianos())})})}));
	Scan one = scan(dir.at("tree/**/*.*"));
	EXPECT_EQ(one.work.folders_read, 10u);  // 7 folders, 3 in the image
	EXPECT_EQ(one.work.files_searched, 7u);
	for (int n : {2, 5, 50, 200}) {
		std::string mask = dir.at("tree/");
		for (int k = 0; k < n; k++)
			mask += "**/";
		Scan many = scan(mask + "*.*");
		EXPECT_EQ(many.out, one.out) << n;
		EXPECT_EQ(many.work.folders_read, one.work.folders_read) << n;
		EXPECT_EQ(many.work.files_searched, one.work.files_searched) << n;
		EXPECT_EQ(many.work.directory_bytes,
		    one.work.directory_bytes) << n;
	}
	// Ways that differ: "**" on either side of a plain name.
	Scan around = scan(dir.at("tree/**/L3/**/*.*"));
	EXPECT_EQ(around.work.files_searched, 4u);
	EXPECT_LE(around.work.folders_read, one.work.folders_read);
}

// A keyboard file of each kind with records, of many entries.
std::vector<std::pair<std::string, Bytes>>
files_of_many_entries()
{
	std::vector<StyleEntry> styles;
	std::vector<ArrangementEntry> arrangements;
	std::vector<std::string> programs;
	for (int i = 0; i < 120; i++) {
		std::string name = "N" + std::to_string(i);
		styles.push_back({name, {program_word('D', 1 + i % 8, 1)},
		    i % 7 == 3});
		arrangements.push_back({name, static_cast<int16_t>(i % 50),
		    {program_word('D', 2, 1 + i % 8)}});
		programs.push_back(name);
	}
	std::vector<BackingSequenceEntry> sequences;
	std::vector<SongEntry> songs;
	for (int i = 0; i < fixed_entries; i++) {
		std::string name = "N" + std::to_string(i);
		sequences.push_back({name, static_cast<uint16_t>(i),
		    static_cast<int16_t>(i), i == 4});
		songs.push_back({name, {{static_cast<uint8_t>(i), 0}},
		    i == 6});
	}
	return {{"A.ARR", arrangement_file(arrangements)},
	    {"B.BSQ", backing_sequence_file(sequences)},
	    {"P.PCG", program_set_file(programs)},
	    {"S.SNG", song_file(songs)},
	    {"T.STY", style_file(styles)}};
}

// Every entry of five files listed with its detail: each file is opened
// once, and no byte of it is read twice.
TEST(Walk, FileOpenedOnceForAllItsEntries)
{
	TempDir dir;
	auto files = files_of_many_entries();
	uint64_t total = 0;
	for (const auto &[name, bytes] : files) {
		dir.write(name, bytes);
		total += bytes.size();
	}
	uint64_t opens = stream_path_opens();
	Scan s = scan(dir.at("*.*"));
	EXPECT_EQ(stream_path_opens() - opens, files.size());
	EXPECT_EQ(s.err, "");
	// 120 + 120 + 120 + 10 + 10, less the 17 empty styles.
	size_t lines = static_cast<size_t>(std::count(s.out.begin(),
	    s.out.end(), '\n'));
	EXPECT_EQ(lines, 2u + 363u);
	EXPECT_GT(s.work.file_bytes, 0u);
	EXPECT_LE(s.work.file_bytes, total);
}

// The detail of an entry of a file cut short, as read for it alone by
// its path.
std::string
detail_by_path(const std::string &file, const std::string &path, int index)
{
	EntryDetail detail;
	char kind = file[file.size() - 2];
	if (kind == 'T')
		style_detail(path.c_str(), index, detail);
	else if (kind == 'R')
		arrangement_detail(path.c_str(), index, detail);
	else if (kind == 'S')
		backing_sequence_detail(path.c_str(), index, detail);
	else if (kind == 'N')
		song_detail(path.c_str(), index, detail);
	else
		return "";
	return detail.text;
}

// Files cut short at many lengths: every entry listed has the detail it
// has when its record is read on its own, from a stream of its own.
TEST(Walk, FileCutShortListsTheDetailsItHolds)
{
	for (const auto &[name, whole] : files_of_many_entries()) {
		for (size_t length = 16; length < whole.size();
		    length += 1 + length / 3) {
			TempDir dir;
			dir.write(name, Bytes(whole.begin(), whole.begin() +
			    static_cast<long>(length)));
			Scan s = scan(dir.at(name));
			std::string expected = s.out.substr(0,
			    std::min(s.out.size(), s.out.find('\n',
			    s.out.find('\n') + 1) + 1));
			for (size_t at = expected.size(); at < s.out.size();) {
				size_t end = s.out.find('\n', at);
				std::string line = s.out.substr(at, end - at);
				at = end + 1;
				int index = std::stoi(line.substr(1,
				    line.find(' ') - 1));
				size_t tab = line.rfind('\t');
				expected += line.substr(0, tab + 1) +
				    detail_by_path(name, dir.at(name), index) +
				    "\n";
			}
			EXPECT_EQ(s.out, expected) << name << " " << length;
		}
	}
}

#ifndef _WIN32
// A ZIP whose members lie in the reverse of their names' order, searched
// with every entry listed: each member is decompressed once, however the
// search and the details of its entries go back and forth in it, and no
// more than its bytes.
TEST(Walk, ArchiveMembersDecompressedOnce)
{
	TempDir dir;
	write_examples(dir.at(""));
	uint64_t total = 0;
	std::string names;
	for (const auto &[name, bytes] : example_files()) {
		total += bytes.size();
		names = name + " " + names;
	}
	ASSERT_TRUE(run_in(dir.path, "zip -q x.zip " + names));
	Scan s = scan(dir.at("x.zip/*.*"));
	EXPECT_EQ(s.err, "");
	EXPECT_EQ(s.work.files_searched, example_files().size());
	EXPECT_EQ(s.work.archive_again, 0u);
	EXPECT_GT(s.work.archive_bytes, 0u);
	EXPECT_LE(s.work.archive_bytes, total);
}

// An HFE disk in a compressed tar, read in one pass, is kept at hand as
// a disk image by any of an image's names: it is decompressed once after
// the listing's pass (all its tracks, for the geometry), as the same disk
// named .IMG is.
TEST(Walk, HfeDiskInCompressedTarDecompressedOnce)
{
	TempDir dir;
	Bytes disk = hfe_from_image(fat_image({image_file("P.PCG", pianos())},
	    floppy_720k()), shape_720k());
	std::map<std::string, Scan> scans;
	for (const std::string name : {"D.HFE", "D.IMG"}) {
		std::string folder = dir.at(name.substr(2));
		std::filesystem::create_directories(folder);
		write_file(folder + "/" + name, disk);
		ASSERT_TRUE(run_in(folder, "bsdtar -czf x.tar.gz " + name));
		scans[name] = scan(folder + "/*.tar.gz/*/*.*");
		EXPECT_EQ(scans[name].err, "") << name;
		EXPECT_EQ(scans[name].work.files_searched, 1u) << name;
		EXPECT_EQ(scans[name].work.archive_again, 0u) << name;
	}
	EXPECT_EQ(scans["D.HFE"].work.archive_bytes,
	    scans["D.IMG"].work.archive_bytes);
	EXPECT_LE(scans["D.HFE"].work.archive_bytes, 2 * disk.size());
}
#endif

}  // namespace
