/*
 * End to end: eight threads write what one writes.  Every collection
 * below (folders of many files of every kind, damaged, cut and
 * unreadable ones among them, FAT12, FAT16 and FAT32 images, banked
 * sticks, partition tables, HFE files, archives of every kind, images and
 * archives inside each other) is listed in every form with --jobs 1 and
 * --jobs 8 (the plain listing with --jobs 2 too), and the runs give the
 * same standard output, standard error and status, byte for byte.  With both streams in one pipe, each
 * message falls between the same entries.  The collections are large
 * enough that eight threads have files in flight together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "tests/corpus.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_archive.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/harness.h"
#include "volume/banked.h"

namespace {

namespace fs = std::filesystem;

// A number as three digits, for names that sort as they are made.
std::string
three(int n)
{
	char text[8];
	std::snprintf(text, sizeof text, "%03d", n % 1000);
	return text;
}

// A small keyboard file of the kind (0-4: PCG, STY, ARR, BSQ, SNG) whose
// entries carry tag (up to four characters), some of them pianos and
// some calling D11, so that the patterns and --uses find a few.
Bytes
keyboard_file(int kind, const std::string &tag)
{
	const uint16_t d11 = program_word('D', 1, 1);
	switch (kind % 5) {
	case 0:
		return program_set_file({"Piano " + tag, "Str " + tag,
		    "Pad " + tag});
	case 1:
		return style_file({{"Pop " + tag, {d11, drum_kit_word(7)}},
		    {"Ballad" + tag, {program_word('A', 2, 3)}},
		    {"Empty" + tag, {}, true}});
	case 2:
		return arrangement_file({{"Piano " + tag, 3, {d11}},
		    {"Rock " + tag, 1, {program_word('B', 4, 5)}}});
	case 3:
		return backing_sequence_file({{"Intro " + tag, 1, 2},
		    {"Verse " + tag, 0, 0, true}});
	default:
		return song_file({{"Song " + tag, {{0, 0}, {10, 0x80}}},
		    {"Solo " + tag, {}, true}});
	}
}

const char *const extensions[] = {".PCG", ".STY", ".ARR", ".BSQ", ".SNG"};

// count keyboard files F000.PCG, F001.STY, ... in dir, every kind in
// turn; every 40th from the seventh cut to two thirds of its length.
void
write_files(const std::string &dir, int count, const std::string &tag = "")
{
	fs::create_directories(dir);
	for (int i = 0; i < count; i++) {
		Bytes file = keyboard_file(i, tag + three(i));
		if (i % 40 == 7)
			file.resize(file.size() * 2 / 3);
		write_file(dir + "/F" + three(i) + extensions[i % 5], file);
	}
}

// Where a collection's message must fall: right after the line that
// holds before and right before the one that holds after.  A '|' stands
// for the separator the walk joins the names it finds with.
struct Between {
	std::string message, before, after;
};

struct Collection {
	const char *name;
	void (*write)(const TempDir &dir);
	std::vector<std::string> masks;
	bool unreadable = false;  // holds what only root may read
	bool messages = false;    // the plain listing says something
	Between between = {};     // with a message: where it falls
};

// 300 files in one folder and 60 more in folders below it, some cut
// short; the examples; the benchmark corpus's files of real sizes.
void
write_folders(const TempDir &dir)
{
	write_files(dir.at("files"), 300);
	for (int k = 0; k < 3; k++)
		write_files(dir.at("files/SUB" + std::to_string(k)), 20,
		    "s" + std::to_string(k));
	fs::create_directories(dir.at("files/examples"));
	write_examples(dir.at("files/examples"));
	fs::create_directories(dir.at("corpus"));
	write_corpus(dir.at("corpus"), 60, 35);
}

// 300 files with one in the middle that nobody but root may read, and
// a folder and an image likewise.
void
write_unreadable(const TempDir &dir)
{
	write_files(dir.at("files"), 300);
	write_files(dir.at("files/LOCKED"), 3, "L");
	write_files(dir.at("files/OPEN"), 3, "O");
	write_file(dir.at("files/DISK.IMG"), fat_image(examples_as_entries()));
	write_file(dir.at("files/LOCKED.IMG"),
	    fat_image(examples_as_entries()));
	chmod(dir.path.c_str(), 0755);
	chmod(dir.at("files/F150.PCG").c_str(), 0);
	chmod(dir.at("files/LOCKED").c_str(), 0);
	chmod(dir.at("files/LOCKED.IMG").c_str(), 0);
}

// The files of image k of a collection: a few in the root and a folder.
std::vector<ImageEntry>
image_entries(int k)
{
	std::string tag = "i" + three(k);
	return {image_file("A.PCG", keyboard_file(0, tag)),
	    image_file("Long Name.STY", keyboard_file(1, tag)),
	    image_folder("SUB", {image_file("C.ARR", keyboard_file(2, tag)),
	        image_file("D.SNG", keyboard_file(4, tag))}),
	    image_file("E.BSQ", keyboard_file(3, tag))};
}

// 40 floppies of three sizes, a FAT16 and a FAT32 volume.
void
write_images(const TempDir &dir)
{
	fs::create_directories(dir.at("disks"));
	const ImageGeometry sizes[] = {floppy_720k(), floppy_1440k(),
	    floppy_2880k()};
	fs::create_directories(dir.at("stick/SUB"));
	for (int k = 0; k < 40; k++)
		write_file(dir.at("disks/DSKA0" + three(k) + ".IMG"),
		    fat_image(image_entries(k), sizes[k % 3]));
	write_file(dir.at("disks/DSKA0040.IMG"), fat_image(image_entries(40),
	    fat16_volume(16)));
	write_file(dir.at("disks/DSKA0041.IMG"), fat_image(image_entries(41),
	    fat32_volume()));
}

// Good images with damaged ones in the middle: cut short, no volume,
// a FAT in a loop, files past their clusters, cross-linked files and
// images, one directory chain through the whole volume.
void
write_damaged_images(const TempDir &dir)
{
	fs::create_directories(dir.at("disks"));
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	for (int k = 0; k < 40; k++) {
		std::string name = "disks/D" + three(k);
		Bytes image = fat_image(image_entries(k), g, &clusters);
		ImageLayout l = image_layout(g);
		switch (k) {
		case 5:
			image.resize(l.data_at + 700);
			break;
		case 11:
			image.resize(300);
			break;
		case 17:
			for (const auto &[path, c] : clusters)
				put_fat_entry(image, g, c, c);
			break;
		case 23:
			for (size_t at = l.root_at + 32; at < l.root_at + 32 * 4;
			    at += 32)
				put_long(image, at + 28, 0xFFFFFFF0);
			break;
		}
		write_file(dir.at(name + ".IMG"), image);
	}
	Bytes inner = fat_image(image_entries(50), floppy_720k());
	ImageEntry second = image_file("Y.IMG", Bytes(inner.size()));
	second.cross_link = "X.IMG";
	ImageEntry copy = image_file("COPY.PCG", {});
	copy.cross_link = "A.PCG";
	write_file(dir.at("disks/D020X.IMG"), fat_image({image_file("A.PCG",
	    keyboard_file(0, "x")), copy, image_file("X.IMG", inner), second},
	    floppy_2880k()));
	write_file(dir.at("disks/D030C.IMG"), chained_folders_image(g, nullptr,
	    {image_file("A.PCG", keyboard_file(0, "c"))}));
}

// Floppy k of a stick.
Bytes
floppy(int k)
{
	return fat_image(image_entries(k));
}

// Banked sticks at both strides, MBR and GPT disks, HFE files, images
// inside images inside an image.
void
write_sticks(const TempDir &dir)
{
	write_banked_stick(dir.at("BANKS.IMG"), {{0, floppy(0)},
	    {1, Bytes(5000, 'x')}, {2, floppy(1)}, {5, floppy(2)}},
	    bank_stride_common);
	write_banked_stick(dir.at("OTHER.IMG"), {{0, floppy(3)},
	    {3, floppy(4)}}, bank_stride_other);
	Bytes mbr(12000 * 512), gpt(12000 * 512);
	put_mbr_entry(mbr, 0, 0, 0x01, 64, 2880);
	put_bytes(mbr, 64 * 512, floppy(5));
	put_extended(mbr, 1, 3000, 8000, {{3001, 2880}, {6001, 2880}});
	put_bytes(mbr, 3001 * 512, floppy(6));
	put_bytes(mbr, 6001 * 512, floppy(7));
	write_file(dir.at("MBR.IMG"), mbr);
	put_gpt(gpt, {gpt_partition(64, 64 + 2879), gpt_partition(3000,
	    3000 + 2879), gpt_partition(6000, 6000 + 2879)});
	for (int k = 0; k < 3; k++)
		put_bytes(gpt, size_t{k == 0 ? 64u : k * 3000u} * 512,
		    floppy(8 + k));
	write_file(dir.at("GPT.IMG"), gpt);
	write_file(dir.at("A.HFE"), hfe_from_image(fat_image(image_entries(11),
	    floppy_720k()), shape_720k()));
	// An HFE v3 file reads as one of v1, but slowly under ThreadSanitizer.
	write_file(dir.at("B.HFE"), hfe_from_image(fat_image(image_entries(12),
	    floppy_720k()), shape_720k()));
	Bytes deepest = fat_image(image_entries(13), floppy_720k());
	Bytes deeper = fat_image({image_file("IN.IMG", deepest),
	    image_file("A.PCG", keyboard_file(0, "dd"))}, floppy_1440k());
	write_file(dir.at("NESTED.IMG"), fat_image({image_file("A.PCG",
	    keyboard_file(0, "d")), image_folder("SUB", {image_file("IN.IMG",
	    deeper)}), image_file("Z.IMG", deepest)}, fat16_volume(8)));
}

// 40 ZIPs of three files each; one of each other kind; a ZIP inside a
// ZIP, an image inside a ZIP, a ZIP inside an image; a ZIP and a tar.gz
// cut short.
void
write_archives(const TempDir &dir)
{
	fs::create_directories(dir.at("arch"));
	for (int k = 0; k < 40; k++)
		write_files(dir.at("zips/Z" + three(k)), 3, "z" + three(k));
	write_files(dir.at("tree/SETS"), 12, "t");
	fs::create_directories(dir.at("tree/EX"));
	write_examples(dir.at("tree/EX"));
	write_file(dir.at("tree/EX/DISK.IMG"), fat_image(image_entries(0),
	    floppy_720k()));
	std::string script = "set -e; cd zips; for d in Z*; do "
	    "(cd $d && zip -q -r ../../arch/$d.zip .); done; cd ../tree; "
	    "zip -q -r ../arch/TREE.zip .; "
	    "bsdtar -czf ../arch/T.tar.gz *; bsdtar -cjf ../arch/T.tar.bz2 *; "
	    "bsdtar -c --format 7zip -f ../arch/B.7z *; "
	    "find SETS EX -type f | sort | xargs gcab -c -z ../arch/C.cab; "
	    "lha -aq ../arch/L.lzh SETS EX >/dev/null; ";
	if (have_tool("7z"))
		script += "7z a -bd -y -ms=on ../arch/S.7z * >/dev/null; "
		    "7z a -bd -y -ms=off ../arch/N.7z * >/dev/null; ";
	script += "cd ../arch; zip -q NEST.zip Z001.zip TREE.zip";
	ASSERT_TRUE(run_in(dir.path, script));
	Bytes zip = read_file(dir.at("arch/Z002.zip"));
	write_file(dir.at("arch/ZIP.IMG"), fat_image({image_file("IN.ZIP", zip),
	    image_file("A.PCG", keyboard_file(0, "zi"))}));
	zip.resize(zip.size() * 2 / 3);
	write_file(dir.at("arch/Z020CUT.zip"), zip);
	Bytes tgz = read_file(dir.at("arch/T.tar.gz"));
	tgz.resize(tgz.size() / 2);
	write_file(dir.at("arch/T2CUT.tar.gz"), tgz);
	fs::remove_all(dir.at("zips"));
	fs::remove_all(dir.at("tree"));
}

// An image of images and archives, which its job hands out: floppies in
// its root and in a folder; ZIPs, one cut short and one of an image;
// images of images deeper than the limit; a file with no volume; a
// cross-link; and the image cut short through its last files.
void
write_containers(const TempDir &dir)
{
	for (int k = 0; k < 4; k++)
		write_files(dir.at("zips/Z" + std::to_string(k)), 3,
		    "y" + std::to_string(k));
	fs::create_directories(dir.at("zips/Z4"));
	write_file(dir.at("zips/Z4/IN.IMG"), fat_image(image_entries(70),
	    volume_of_clusters(64)));
	ASSERT_TRUE(run_in(dir.path, "set -e; cd zips; for d in Z*; do "
	    "(cd $d && zip -q -r ../$d.zip .); done"));
	std::vector<ImageEntry> root, sub;
	for (int k = 0; k < 24; k++)
		(k % 3 == 0 ? sub : root).push_back(image_file("F" + three(k) +
		    ".IMG", fat_image(image_entries(80 + k),
		    volume_of_clusters(64))));
	for (int k = 0; k < 5; k++)
		root.push_back(image_file("Z" + std::to_string(k) + ".ZIP",
		    read_file(dir.at("zips/Z" + std::to_string(k) + ".zip"))));
	Bytes cut = read_file(dir.at("zips/Z0.zip"));
	cut.resize(cut.size() * 2 / 3);
	root.push_back(image_file("ZCUT.ZIP", cut));
	Bytes deep = fat_image(image_entries(71), volume_of_clusters(64));
	for (uint32_t clusters : {200, 400, 800})
		deep = fat_image({image_file("IN.IMG", deep), image_file("A.PCG",
		    keyboard_file(0, "n" + std::to_string(clusters)))},
		    volume_of_clusters(clusters));
	root.push_back(image_file("DEEP.IMG", deep));
	root.push_back(image_file("NONE.IMG", Bytes(3000, 'n')));
	ImageEntry link = image_file("LINK.IMG", {});
	link.cross_link = "F001.IMG";
	root.push_back(link);
	root.push_back(image_folder("SUB", sub));
	// Written last, their clusters lie at the end, which is cut off.
	root.push_back(image_file("ZLAST.ZIP", read_file(dir.at(
	    "zips/Z1.zip"))));
	root.push_back(image_file("ZZ.IMG", fat_image(image_entries(72),
	    volume_of_clusters(64))));
	Bytes image = fat_image(root, volume_of_clusters(6000));
	size_t used = image.size();
	while (used > 0 && image[used - 1] == 0)
		used--;
	image.resize(used - 20000);
	write_file(dir.at("BIG.IMG"), image);
	fs::remove_all(dir.at("zips"));
	// A ZIP of images, some in a folder, one of them damaged, whose job
	// hands them out in shares.
	fs::create_directories(dir.at("stick/SUB"));
	for (int k = 0; k < 40; k++)
		write_file(dir.at(std::string(k < 30 ? "stick/" : "stick/SUB/") +
		    "F" + three(k) + ".IMG"), fat_image(image_entries(120 + k),
		    volume_of_clusters(64)));
	ASSERT_TRUE(run_in(dir.path, "set -e; cd stick; zip -q -r ../STICK.ZIP "
	    ". && cd .. && rm -r stick"));
	Bytes zip = read_file(dir.at("STICK.ZIP"));
	std::string name = "F005.IMG";
	auto at = std::search(zip.begin(), zip.end(), name.begin(), name.end());
	ASSERT_NE(at, zip.end());
	std::fill(at + 40, at + 104, 0xFF);
	write_file(dir.at("STICK.ZIP"), zip);
}

const Collection collections[] = {
    {"Folders", write_folders, {"files/*.*", "files/**/*.*",
        "corpus/*.*"}, false, true, {"F007.ARR: damaged: Rock 007",
        "Piano 007 \tA11\tfiles/F007.ARR", "Rock 007  \tA12"}},
    {"Unreadable", write_unreadable, {"files/*.*", "files/**/*.*",
        "files/*.IMG/*.*"}, true, true, {"cannot open files/F150.PCG",
        "files/F149.SNG", "files/F151.STY"}},
    {"Images", write_images, {"disks/*.IMG/*.*", "disks/**/*.*",
        "disks/*.IMG", "disks/*/SUB/*.ARR"}},
    {"DamagedImages", write_damaged_images, {"disks/*.IMG/**/*.*",
        "disks/*.IMG"}, false, true, {"disks/D005.IMG|E.BSQ: damaged",
        "Pad i005  \tD13\tdisks/D005.IMG|A.PCG",
        "disks/D005.IMG|Long Name.STY: damaged"}},
    {"Sticks", write_sticks, {"**/*.*", "*.IMG", "*.HFE/*.*",
        "*.IMG/p*/SUB/*.*"}},
    {"Archives", write_archives, {"arch/**/*.*", "arch/*.zip/*.STY",
        "arch/*.*"}, false, true, {"cannot read archive arch/Z020CUT.zip",
        "arch/Z020.zip|F002.ARR", "arch/Z020CUT.zip|F000.PCG"}},
    {"Containers", write_containers, {"BIG.IMG", "BIG.IMG/*.*",
        "BIG.IMG/**/*.*", "BIG.IMG/*.IMG/SUB/*.*", "STICK.ZIP",
        "STICK.ZIP/SUB/*.IMG", "STICK.ZIP/*.IMG/*.*", "*.ZIP/*/*.*"}, false, true,
        {"cannot read disk image BIG.IMG|NONE.IMG",
        "Solo i103 \tS1\tBIG.IMG|F023.IMG|SUB|D.SNG",
        "Piano y000\tD11\tBIG.IMG|Z0.ZIP|F000.PCG"}},
};

void
PrintTo(const Collection &c, std::ostream *os)
{
	*os << c.name;
}

// A form: options before the mask, patterns after it.
struct Form {
	std::vector<std::string> options, patterns;
};

const Form forms[] = {
    {{}, {}},
    {{}, {"piano", "s*1?"}},
    {{"--csv"}, {}},
    {{"--json"}, {"p*"}},
    {{"--html"}, {}},
    {{"--links"}, {}},
    {{"--links", "--csv"}, {}},
    {{"--links", "--json"}, {"*a*"}},
    {{"--uses", "p:D11"}, {}},
    {{"--uses", "D1#", "--csv"}, {}},
};

std::vector<std::string>
words(const std::vector<std::string> &jobs, const Form &form,
    const std::string &mask)
{
	std::vector<std::string> args = jobs;
	args.insert(args.end(), form.options.begin(), form.options.end());
	args.insert(args.end(), {"-m", mask});
	args.insert(args.end(), form.patterns.begin(), form.patterns.end());
	return args;
}

std::string
shown(const std::vector<std::string> &args)
{
	std::string text;
	for (const auto &a : args)
		text += " " + a;
	return text;
}

// Where two texts first part: the line and each one's text of it.
std::string
first_difference(const std::string &a, const std::string &b)
{
	size_t at = 0;
	while (at < a.size() && at < b.size() && a[at] == b[at])
		at++;
	if (at == a.size() && at == b.size())
		return "the same";
	size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
	start = start == std::string::npos ? 0 : start + 1;
	auto line = [&](const std::string &text) {
		return text.substr(start, text.find('\n', start) - start);
	};
	return "line " + std::to_string(std::count(a.begin(),
	    a.begin() + static_cast<long>(start), '\n') + 1) + ":\n  one: " +
	    line(a) + "\n  eight: " + line(b);
}

// A collection written into a folder of its own, the test passed over
// where its unreadable files need a run as another user.
class CollectionTest : public testing::TestWithParam<Collection> {
protected:
	void
	SetUp() override
	{
		if (GetParam().unreadable)
			SKIP_WITHOUT_UNPRIVILEGED_RUNS();
		GetParam().write(dir);
	}

	TempDir dir;
};

class Jobs : public CollectionTest {};

// The same standard output, standard error and status.
void
expect_same(const RunResult &a, const RunResult &b)
{
	EXPECT_TRUE(a.out == b.out) << first_difference(a.out, b.out);
	EXPECT_TRUE(a.err == b.err) << first_difference(a.err, b.err);
	EXPECT_EQ(a.status, b.status);
}

TEST_P(Jobs, EightWriteWhatOneWrites)
{
	const Collection &c = GetParam();
	for (const std::string &mask : c.masks) {
		for (const Form &form : forms) {
			std::vector<std::string> one = words({"--jobs", "1"},
			    form, mask);
			SCOPED_TRACE(shown(one));
			RunResult a = run_nomsek_in(dir.path, one, c.unreadable);
			expect_same(a, run_nomsek_in(dir.path, words({"--jobs=8"},
			    form, mask), c.unreadable));
			if (!form.options.empty() || !form.patterns.empty())
				continue;
			// Two threads: the writer comes to jobs that no thread
			// has taken yet, and does them itself.
			expect_same(a, run_nomsek_in(dir.path, words({"--jobs=2"},
			    form, mask), c.unreadable));
			// Each mask finds entries, and the first says the
			// collection's trouble, if it has any.
			EXPECT_NE(a.out.find("\t"), std::string::npos);
			EXPECT_TRUE(mask != c.masks.front() ||
			    a.err.empty() != c.messages) << a.err;
		}
	}
}

// The text with each '|' made the walk's separator.
std::string
found(const std::string &text)
{
	std::string out;
	for (char c : text)
		out += c == '|' ? walk_separator() : std::string(1, c);
	return out;
}

// Standard output and standard error in one pipe: the message of the
// damaged or unreadable file comes right after the entry before it and
// before the entry after it, with eight threads as with one.
class JobsMessages : public CollectionTest {};

TEST_P(JobsMessages, FallBetweenTheSameEntries)
{
	const Collection &c = GetParam();
	const std::string message = found(c.between.message);
	const std::string before_it = found(c.between.before);
	const std::string after_it = found(c.between.after);
	for (const std::string &mask : c.masks) {
		std::vector<std::string> one = {"--jobs", "1", "-m", mask};
		SCOPED_TRACE(shown(one));
		RunResult a = run_nomsek_merged_in(dir.path, one, c.unreadable);
		RunResult b = run_nomsek_merged_in(dir.path, {"--jobs", "8",
		    "-m", mask}, c.unreadable);
		EXPECT_TRUE(a.out == b.out) << first_difference(a.out, b.out);
		EXPECT_EQ(a.status, b.status);
		// A Windows build under the emulator puts its messages into a
		// shared pipe after all of its lines; there only the two runs
		// are compared.
		size_t said = a.out.find(message);
		if (mask != c.masks.front() || walk_separator() == "\\")
			continue;
		ASSERT_NE(said, std::string::npos) << a.out.substr(0, 2000);
		size_t line = a.out.rfind('\n', said);
		ASSERT_NE(line, std::string::npos);
		size_t before = a.out.rfind('\n', line - 1);
		EXPECT_NE(a.out.substr(before + 1, line - before).find(
		    before_it), std::string::npos) <<
		    a.out.substr(before + 1, 400);
		size_t next = a.out.find('\n', said) + 1;
		EXPECT_NE(a.out.substr(next, a.out.find('\n', next) - next).find(
		    after_it), std::string::npos) <<
		    a.out.substr(before + 1, 400);
	}
}

std::string
test_name(const testing::TestParamInfo<Collection> &info)
{
	return info.param.name;
}

std::vector<Collection>
saying()
{
	std::vector<Collection> out;
	for (const Collection &c : collections)
		if (!c.between.message.empty())
			out.push_back(c);
	return out;
}

INSTANTIATE_TEST_SUITE_P(Collections, Jobs, testing::ValuesIn(collections),
    test_name);
INSTANTIATE_TEST_SUITE_P(Collections, JobsMessages,
    testing::ValuesIn(saying()), test_name);

}  // namespace
