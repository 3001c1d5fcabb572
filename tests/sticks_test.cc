/*
 * End to end: sticks as the emulators write them.  The same floppies as
 * plain image files, as the banks of a stick at either stride, as the
 * partitions of MBR and GPT disks, as files of a FAT32 stick and as HFE
 * files: the listing is the same, paths aside.  Then images inside images
 * and how deep they go, and damaged sticks, disks and tracks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/harness.h"
#include "volume/banked.h"

namespace {

namespace fs = std::filesystem;

// A program set of 90 names: it takes two sectors of a floppy.
Bytes
long_program_set(const std::string &prefix)
{
	std::vector<std::string> names;
	for (int i = 10; i < 100; i++)
		names.push_back(prefix + std::to_string(i));
	return program_set_file(names);
}

// Three floppies, each a program set in its root and one in a folder.
std::vector<Bytes>
floppies(std::map<std::string, uint32_t> *clusters = nullptr)
{
	std::vector<Bytes> out;
	for (int k = 0; k < 3; k++) {
		std::string n = std::to_string(k);
		out.push_back(fat_image({image_file("A.PCG",
		    long_program_set("F" + n + "a")), image_folder("SUB",
		    {image_file("B.PCG", program_set_file({"F" + n + "b"}))})},
		    floppy_1440k(), k == 0 ? clusters : nullptr));
	}
	return out;
}

std::string
replaced(std::string text, const std::string &from, const std::string &to)
{
	for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
	    at += to.size())
		text.replace(at, from.size(), to);
	return text;
}

// The floppies as files flop/F0.IMG...; the listings of "flop/*.IMG/*.*"
// (their roots) and "flop/*.IMG" (all of them) with each floppy's path
// given by place(k), which ends in a separator.
struct Floppies {
	TempDir dir;
	std::string s = walk_separator();
	std::vector<Bytes> images = floppies();
	std::string roots, whole;

	Floppies()
	{
		fs::create_directories(dir.at("flop"));
		for (size_t k = 0; k < images.size(); k++)
			write_file(dir.at("flop/F" + std::to_string(k) + ".IMG"),
			    images[k]);
		RunResult r = run_nomsek_in(dir.path,
		    {"-m", "flop/*.IMG/*.*"});
		EXPECT_EQ(r.err, "");
		roots = r.out;
		r = run_nomsek_in(dir.path, {"-m", "flop/*.IMG"});
		EXPECT_EQ(r.err, "");
		whole = r.out;
	}

	template <typename Place>
	std::string
	as(Place place, bool all) const
	{
		std::string out = all ? whole : roots;
		for (size_t k = 0; k < images.size(); k++)
			out = replaced(out, "flop/F" + std::to_string(k) +
			    ".IMG" + s, place(k));
		return out;
	}

	// Runs each mask and compares it with the listing of the floppies'
	// roots, or with "**" of all their folders, at place(k).  Paths
	// aside: a Windows build's separators, the mask's or its own, are
	// taken as "/".
	template <typename Place>
	void
	expect_same(const std::vector<std::string> &masks, Place place,
	    bool all = false, const std::string &err = "") const
	{
		std::string want = replaced(as(place, all), "\\", "/");
		for (const std::string &mask : masks) {
			RunResult r = run_nomsek_in(dir.path, {"-m", mask});
			EXPECT_EQ(replaced(r.out, "\\", "/"), want) << mask;
			EXPECT_EQ(r.err, err) << mask;
			EXPECT_EQ(r.status, err.empty() ? 0 : 2) << mask;
		}
	}
};

TEST(Sticks, BankedAtEitherStride)
{
	for (int64_t stride : {bank_stride_common, bank_stride_other}) {
		Floppies f;
		const std::string &s = f.s;
		// Banks 0, 2 and 5; bank 1 junk, bank 3 a stray boot sector's
		// zeros: both empty.
		write_banked_stick(f.dir.at("stick.img"), {{0, f.images[0]},
		    {1, Bytes(5000, 'x')}, {2, f.images[1]}, {5, f.images[2]}},
		    stride);
		const int banks[] = {0, 2, 5};
		auto bank = [&](size_t k) {
			return "stick.img" + s + "00" + std::to_string(banks[k]) +
			    s;
		};
		f.expect_same({"stick.img/00?/*.*"}, bank);
		f.expect_same({"stick.img", "*.img", "stick.img/**",
		    "stick.img/**/*.*", "stick.img/*/**/*.*"}, bank,
		    true);
		// One bank by its number.
		RunResult r = run_nomsek_in(f.dir.path, {"-m", "stick.img/002"});
		EXPECT_EQ(r.err, "");
		EXPECT_NE(r.out.find("stick.img/002" + s + "A.PCG"),
		    std::string::npos) << r.out;
		EXPECT_EQ(r.out.find("stick.img/000"), std::string::npos);
	}
}

// A stick itself, a block device named as the mask, is read as its
// backup is: here a loop device over one, where the system lets us make
// one.
TEST(Sticks, BlockDevice)
{
	if (walk_separator() != "/")
		GTEST_SKIP() << "Windows reads no block devices";
	Floppies f;
	write_banked_stick(f.dir.at("stick.img"), {{0, f.images[0]},
	    {3, f.images[1]}}, bank_stride_common);
	RunResult made = run_shell_in(f.dir.path,
	    "losetup -f --show stick.img 2>/dev/null");
	if (made.status != 0 || made.out.empty())
		GTEST_SKIP() << "no loop device can be made here";
	std::string device = made.out.substr(0, made.out.size() - 1);
	const struct {
		std::string mask, backup;
	} cases[] = {
		{device, "stick.img"},
		{device + "/003/*.*", "stick.img/003/*.*"},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(f.dir.path, {"-m", c.mask});
		RunResult b = run_nomsek_in(f.dir.path, {"-m", c.backup});
		EXPECT_EQ(r.out, replaced(b.out, "stick.img", device)) << c.mask;
		EXPECT_EQ(r.err, "") << c.mask;
	}
	run_shell_in(f.dir.path, "losetup -d " + device);
}

// A table written by sfdisk, the floppies placed at its partitions.
void
write_disk(const TempDir &dir, const std::string &label,
    const std::vector<Bytes> &images)
{
	const uint32_t sectors = 2880;
	std::string script = "label: " + label + "\n";
	uint32_t at = 2048;
	for (size_t k = 0; k < images.size() + 1; k++) {
		// The second partition holds no FAT volume.
		script += "start=" + std::to_string(at) + ", size=" +
		    std::to_string(sectors) + (label == "dos" ? ", type=1\n" :
		    "\n");
		at += sectors + 64;
	}
	Bytes disk(static_cast<size_t>(at + 2048) * 512);
	write_file(dir.at("HD.IMG"), disk);
	RunResult made = run_shell_in(dir.path, "echo '" + script +
	    "' | sfdisk -q HD.IMG >/dev/null");
	ASSERT_EQ(made.status, 0) << made.err;
	disk = read_file(dir.at("HD.IMG"));
	at = 2048;
	for (size_t k = 0, used = 0; k < images.size() + 1; k++) {
		if (k == 1)
			put_bytes(disk, size_t{at} * 512, Bytes(512, 'j'));
		else
			put_bytes(disk, size_t{at} * 512, images[used++]);
		at += sectors + 64;
	}
	write_file(dir.at("HD.IMG"), disk);
}

TEST(Sticks, PartitionTables)
{
	for (const char *label : {"dos", "gpt"}) {
		Floppies f;
		const std::string &s = f.s;
		write_disk(f.dir, label, f.images);
		const char *parts[] = {"p1", "p3", "p4"};
		auto part = [&](size_t k) {
			return "HD.IMG" + s + parts[k] + s;
		};
		f.expect_same({"HD.IMG/p*/*.*"}, part);
		f.expect_same({"HD.IMG", "*.IMG", "HD.IMG/**/*.*"}, part, true);
	}
}

// A partition made by mkfs.fat at an offset and filled by mcopy.
TEST(Sticks, PartitionMadeByMkfsAtAnOffset)
{
	TempDir dir;
	write_file(dir.at("A.PCG"), program_set_file({"Offset"}));
	RunResult made = run_shell_in(dir.path,
	    "truncate -s 4M HD.IMG && "
	    "echo 'label: dos\nstart=2048, type=6' | sfdisk -q HD.IMG && "
	    "mkfs.fat -F 12 --offset=2048 HD.IMG 1440 >/dev/null && "
	    "mcopy -i HD.IMG@@1048576 A.PCG ::A.PCG");
	ASSERT_EQ(made.status, 0) << made.err;
	RunResult r = run_nomsek_in(dir.path, {"-m", "HD.IMG/**/*.*"});
	EXPECT_EQ(r.out, std::string(listing_heading) + "Offset    \tD11\t"
	    "HD.IMG/p1" + walk_separator() + "A.PCG\t\n");
	EXPECT_EQ(r.err, "");
}

// sfdisk's tables with gaps: an MBR with primaries in slots 1 and 3 and
// three logical partitions, and a GPT whose entries 2 and 4 are unused.
// Each partition holds a floppy whose program is named by the number
// sfdisk gives the partition: the listing names the partition by it, and
// a mask takes it by it.
TEST(Sticks, PartitionsAreNumberedAsSfdiskNumbersThem)
{
	const char *const tables[] = {
		"label: dos\nHD.IMG1 : size=2880, type=1\n"
		    "HD.IMG3 : size=2880, type=6\nHD.IMG4 : type=5\n"
		    "size=2880, type=1\nsize=2880, type=e\n"
		    "size=2880, type=1\n",
		"label: gpt\nHD.IMG1 : size=2880\nHD.IMG3 : size=2880\n"
		    "HD.IMG5 : size=2880\n",
	};
	for (const char *table : tables) {
		SCOPED_TRACE(table);
		TempDir dir;
		write_file(dir.at("HD.IMG"), Bytes(32 * 1024 * 1024));
		dir.write_text("table", table);
		RunResult made = run_shell_in(dir.path, "sfdisk -q HD.IMG "
		    "<table >/dev/null && sfdisk -d HD.IMG");
		ASSERT_EQ(made.status, 0) << made.err;
		// "HD.IMG5 : start=        8192, size=        2880, type=1"
		Bytes disk = read_file(dir.at("HD.IMG"));
		std::string whole = listing_heading, third;
		std::vector<std::string> numbers;
		std::istringstream lines(made.out);
		for (std::string line; std::getline(lines, line);) {
			size_t colon = line.find(" : start=");
			if (line.rfind("HD.IMG", 0) != 0 ||
			    colon == std::string::npos)
				continue;
			std::string number = line.substr(6, colon - 6);
			line = line.substr(colon);
			if (line.find("type=5") != std::string::npos)
				continue;  // the extended partition
			numbers.push_back(number);
			size_t start = std::stoul(line.substr(9));
			std::string name = "Part" + number;
			put_bytes(disk, start * 512, fat_image({image_file(
			    "A.PCG", program_set_file({name}))}));
			name.resize(10, ' ');
			std::string entry = name + "\tD11\tHD.IMG/p" + number +
			    "/A.PCG\t\n";
			whole += entry;
			if (number == "3")
				third = std::string(listing_heading) + entry;
		}
		EXPECT_EQ(numbers, table[7] == 'd' ?
		    (std::vector<std::string>{"1", "3", "5", "6", "7"}) :
		    (std::vector<std::string>{"1", "3", "5"}));
		write_file(dir.at("HD.IMG"), disk);
		const struct {
			const char *mask;
			std::string out;
		} cases[] = {
			{"HD.IMG/**/*.*", whole},
			{"HD.IMG/p3", third},
		};
		for (const auto &c : cases) {
			RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
			EXPECT_EQ(replaced(r.out, "\\", "/"), c.out) << c.mask;
			EXPECT_EQ(r.err, "") << c.mask;
			EXPECT_EQ(r.status, 0) << c.mask;
		}
	}
}

TEST(Sticks, Fat32StickOfImages)
{
	Floppies f;
	const std::string &s = f.s;
	RunResult made = run_shell_in(f.dir.path,
	    "mkfs.fat -F 32 -C stick.img 40000 >/dev/null && "
	    "mmd -i stick.img ::/KEEP && "
	    "mcopy -i stick.img flop/F0.IMG ::/DSKA0000.IMG && "
	    "mcopy -i stick.img flop/F1.IMG ::/DSKA0001.IMG && "
	    "mcopy -i stick.img flop/F2.IMG ::/KEEP/OLD.IMG");
	ASSERT_EQ(made.status, 0) << made.err;
	const char *places[] = {"DSKA0000.IMG", "DSKA0001.IMG", "KEEP/OLD.IMG"};
	f.expect_same({"stick.img/**/*.*"}, [&](size_t k) {
		return "stick.img" + s + replaced(places[k], "/", s) + s;
	}, true);
	RunResult r = run_nomsek_in(f.dir.path,
	    {"-m", "stick.img/DSKA0001.IMG/*.*"});
	EXPECT_NE(r.out.find("stick.img/DSKA0001.IMG/A.PCG"),
	    std::string::npos) << r.out;
	EXPECT_EQ(r.err, "");
}

TEST(Sticks, HfeFiles)
{
	for (bool v3 : {false, true}) {
		Floppies f;
		const std::string &s = f.s;
		fs::create_directories(f.dir.at("hfe"));
		for (size_t k = 0; k < f.images.size(); k++)
			write_file(f.dir.at("hfe/F" + std::to_string(k) + ".HFE"),
			    hfe_from_image(f.images[k], shape_1440k(), v3));
		auto file = [&](size_t k) {
			return "hfe/F" + std::to_string(k) + ".HFE" + s;
		};
		f.expect_same({"hfe/*.HFE", "hfe", "hfe/**/*.*"}, file, true);
	}
}

// The same, for the k-th sector of the file at cluster of the floppy.
Bytes
hfe_with_bad_sector(const Bytes &image, uint32_t cluster, size_t k)
{
	return hfe_with_bad_lba(image, image_layout(floppy_1440k()).data_at /
	    512 + cluster - 2 + k);
}

// A sector of the tracks that cannot be read is said wherever a read
// meets it, with status 2: in the root directory, whose entries end
// there, and in a file of an image or a partition on the disk; a sector
// outside the geometry most cylinders agree on is passed over and said.
TEST(Sticks, HfeDamageIsSaidWhereverItIsRead)
{
	TempDir dir;
	Bytes root = root_of_two_sectors();
	size_t root_at = image_layout(floppy_1440k()).root_at / 512;
	write_file(dir.at("ROOT1.HFE"), hfe_with_bad_lba(root, root_at));
	write_file(dir.at("ROOT2.HFE"), hfe_with_bad_lba(root, root_at + 1));
	std::map<std::string, uint32_t> inner_clusters, outer_clusters;
	Bytes inner = fat_image({image_file("A.PCG", long_program_set("In"))},
	    floppy_720k(), &inner_clusters);
	Bytes outer = fat_image({image_file("INNER.IMG", inner)},
	    floppy_1440k(), &outer_clusters);
	size_t in_inner = image_layout(floppy_720k()).data_at / 512 +
	    inner_clusters["A.PCG"] - 2 + 1;
	write_file(dir.at("OUTER.HFE"), hfe_with_bad_sector(outer,
	    outer_clusters["INNER.IMG"], in_inner));
	const std::string s = walk_separator();
	const std::string said = ": damaged: a sector of its tracks is "
	    "missing, read as far as it goes\n";

	RunResult r = run_nomsek_in(dir.path, {"-m", "ROOT1.HFE"});
	EXPECT_EQ(r.err, "nomsek: ROOT1.HFE" + said);
	EXPECT_EQ(r.out, "No KORG files found\n");
	EXPECT_EQ(r.status, 2);
	// The root's first sector holds the label and 15 entries.
	r = run_nomsek_in(dir.path, {"-m", "ROOT2.HFE"});
	EXPECT_EQ(r.err, "nomsek: ROOT2.HFE" + said);
	EXPECT_NE(r.out.find("Set24"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("Set25"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
	// One stray sector, ID 0/0/19: the tracks are still of 18, and it is
	// said.
	write_file(dir.at("STRAY.HFE"), hfe_with_stray_sector(root));
	write_file(dir.at("ROOT.IMG"), root);
	RunResult whole = run_nomsek_in(dir.path, {"-m", "ROOT.IMG"});
	r = run_nomsek_in(dir.path, {"-m", "STRAY.HFE"});
	EXPECT_EQ(r.out, replaced(whole.out, "ROOT.IMG", "STRAY.HFE"));
	EXPECT_EQ(r.err, "nomsek: STRAY.HFE: damaged: a sector outside the "
	    "tracks' geometry, passed over\n");
	EXPECT_EQ(r.status, 2);
	r = run_nomsek_in(dir.path, {"-m", "OUTER.HFE/INNER.IMG", "In1*"});
	EXPECT_EQ(r.err, "nomsek: OUTER.HFE/INNER.IMG" + s + "A.PCG" + said);
	EXPECT_NE(r.out.find("In10"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
	// A partition of the disk, its file's second sector missing.
	std::map<std::string, uint32_t> in_part;
	ImageGeometry part = volume_of_clusters(2000);
	Bytes volume = fat_image({image_file("A.PCG", long_program_set("Pa"))},
	    part, &in_part);
	Bytes disk(1474560);
	put_mbr_entry(disk, 0, 0, 0x01, 64, part.total_sectors);
	put_bytes(disk, 64 * 512, volume);
	write_file(dir.at("PART.HFE"), hfe_with_bad_lba(disk, 64 +
	    image_layout(part).data_at / 512 + in_part["A.PCG"] - 2 + 1));
	r = run_nomsek_in(dir.path, {"-m", "PART.HFE/p1/*.*", "Pa1*"});
	EXPECT_EQ(r.err, "nomsek: PART.HFE/p1/A.PCG" + said);
	EXPECT_NE(r.out.find("Pa10"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
}

// Tracks whose sector holding the program set's second 512 bytes has a
// data CRC that does not fit: the file is damaged from there.
TEST(Sticks, HfeSectorThatCannotBeRead)
{
	TempDir dir;
	std::map<std::string, uint32_t> clusters;
	Bytes image = floppies(&clusters)[0];
	write_file(dir.at("BAD.HFE"), hfe_with_bad_sector(image,
	    clusters["A.PCG"], 1));
	RunResult r = run_nomsek_in(dir.path, {"-m", "BAD.HFE", "F0a1*"});
	const std::string s = walk_separator();
	EXPECT_EQ(r.err, "nomsek: BAD.HFE" + s + "A.PCG: damaged: a sector of "
	    "its tracks is missing after 512 of " + std::to_string(
	    long_program_set("F0a").size()) + " bytes\n");
	EXPECT_NE(r.out.find("F0a10"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("F0a99"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
}

// A sector that cannot be read, beyond what the first read of a file
// takes, is met when the search reads its name table: the names before
// it are found, the file is said to be damaged there, and a file whose
// bad sector no read meets is searched whole.
TEST(Sticks, HfeSectorThatALaterReadMeets)
{
	TempDir dir;
	std::vector<std::string> names;
	for (int i = 100; i < 400; i++)
		names.push_back("N" + std::to_string(i));
	Bytes big = program_set_file(names);
	std::map<std::string, uint32_t> clusters;
	Bytes image = fat_image({image_file("A.PCG", big), image_file("B.PCG",
	    program_set_file({"N999"}))}, floppy_1440k(), &clusters);
	ASSERT_GT(big.size(), 3000u);
	// A.PCG's fifth sector: its bytes from 2,048 on.
	write_file(dir.at("BAD.HFE"), hfe_with_bad_sector(image,
	    clusters["A.PCG"], 4));
	RunResult r = run_nomsek_in(dir.path, {"-m", "BAD.HFE", "N*"});
	const std::string s = walk_separator();
	EXPECT_EQ(r.err, "nomsek: BAD.HFE" + s + "A.PCG: damaged: a sector of "
	    "its tracks is missing after 2048 of " + std::to_string(big.size()) +
	    " bytes\n");
	EXPECT_NE(r.out.find("N100 "), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("N399"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("N999"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
	// The names the listing has are those before byte 2,048, whole.
	RunResult whole = run_nomsek_in(dir.path, {"-m", "BAD.HFE"});
	size_t listed = 0;
	for (const std::string &name : names)
		listed += whole.out.find(name + " ") != std::string::npos;
	size_t table = std::string(big.begin(), big.end()).find("N100");
	EXPECT_EQ(listed, (2048 - table) / 10);
}

// Images inside images are entered four deep, the outermost counted;
// the fifth is said once, however many parts of the mask meet it.
TEST(Sticks, ImagesInsideImagesFourDeep)
{
	TempDir dir;
	const ImageGeometry sizes[] = {floppy_720k(), floppy_1440k(),
	    floppy_2880k(), fat16_volume(8), fat16_volume(16)};
	Bytes inner = fat_image({image_file("L5.PCG",
	    program_set_file({"Level5"}))}, floppy_720k());
	for (int level = 4; level >= 1; level--)
		inner = fat_image({image_file("L" + std::to_string(level) +
		    ".PCG", program_set_file({"Level" + std::to_string(level)})),
		    image_file("L" + std::to_string(level + 1) + ".IMG", inner)},
		    sizes[5 - level]);
	write_file(dir.at("L1.IMG"), inner);
	const std::string s = walk_separator();
	std::string path = "L1.IMG";
	std::string lines;
	for (int level = 1; level <= 4; level++) {
		lines += "Level" + std::to_string(level) + "    \tD11\t" + path +
		    s + "L" + std::to_string(level) + ".PCG\t\n";
		path += s + "L" + std::to_string(level + 1) + ".IMG";
	}
	for (const char *mask : {"L1.IMG", "**/*.*"}) {
		RunResult r = run_nomsek_in(dir.path, {"-m", mask});
		EXPECT_EQ(r.out, std::string(listing_heading) + lines) << mask;
		EXPECT_EQ(r.err, "nomsek: " + path + ": deeper than 4 images, "
		    "not entered\n") << mask;
		EXPECT_EQ(r.status, 2) << mask;
	}
}

// Entries of an image that name one image inside it, cross-linked: it is
// searched once, by the first, however the mask meets them.
TEST(Sticks, CrossLinkedImagesInsideAnImage)
{
	TempDir dir;
	Bytes inner = fat_image({image_file("A.PCG",
	    program_set_file({"Once"}))}, floppy_720k());
	ImageEntry second = image_file("Y.IMG", Bytes(inner.size()));
	second.cross_link = "X.IMG";
	ImageEntry third = image_folder("SUB", {image_file("Z.IMG",
	    Bytes(inner.size()))});
	third.children[0].cross_link = "X.IMG";
	write_file(dir.at("OUT.IMG"), fat_image({image_file("X.IMG", inner),
	    second, third}, floppy_2880k()));
	const std::string s = walk_separator();
	auto said = [](const std::string &out) {
		return "nomsek: " + out + "Y.IMG: cross-linked files, searched "
		    "once\n";
	};
	const std::string x = "OUT.IMG" + s + "X.IMG" + s;
	const struct {
		const char *mask;
		std::string at, err;
	} cases[] = {
		{"OUT.IMG", x, said("OUT.IMG" + s)},
		{"OUT.IMG/**/*.*", "OUT.IMG/X.IMG" + s, said("OUT.IMG/")},
		{"**/*.*", x, said("OUT.IMG" + s)},
		// Met as folders, the others are passed over in silence; SUB
		// comes before X.IMG.
		{"OUT.IMG/*.IMG/*.*", "OUT.IMG/X.IMG" + s, ""},
		{"OUT.IMG/**/*.IMG/*.*", "OUT.IMG/SUB" + s + "Z.IMG" + s, ""},
	};
	for (const auto &c : cases) {
		RunResult r = run_nomsek_in(dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, std::string(listing_heading) + "Once      \tD11\t" +
		    c.at + "A.PCG\t\n") << c.mask;
		EXPECT_EQ(r.err, c.err) << c.mask;
	}
}

// An image of 200 images, each of 200, each of 200, every one sharing
// all but its first cluster with the first beside it: one of each 200 is
// read, the others said once in each image, so that the work is in
// proportion to the outer image's size, not the cube of its width.
TEST(Sticks, ImagesCrossLinkedPastTheirFirstClusters)
{
	TempDir dir;
	Bytes inner = tail_linked_nest(200, 3);
	ASSERT_LT(inner.size(), 1536u * 1024);
	write_file(dir.at("L.IMG"), inner);
	const std::string s = walk_separator();
	for (const char *mask : {"L.IMG", "**/*.*", "L.IMG/**/*.PCG"}) {
		// The mask's own separator stands where it names the image;
		// the walk's where it found it.
		std::string at = std::string(mask) == "L.IMG/**/*.PCG" ?
		    "L.IMG/" : "L.IMG" + s;
		// Met as folders, an image's inner ones are walked before the
		// ones beside it are met.
		bool as_folders = std::string(mask) == "L.IMG/**/*.PCG";
		std::string err, path = at;
		for (int level = 0; level < 3; level++) {
			std::string line = "nomsek: " + path + "I001.IMG: "
			    "cross-linked files, searched once\n";
			err = as_folders ? line + err : err + line;
			path += "I000.IMG" + s;
		}
		RunResult r = run_nomsek_in(dir.path, {"-m", mask});
		EXPECT_EQ(r.out, std::string(listing_heading) + "Once      \tD11\t" +
		    path + "A.PCG\t\n") << mask;
		EXPECT_EQ(r.err, err) << mask;
		EXPECT_EQ(r.status, 2) << mask;
	}
}

// Program sets that each start at a cluster of their own but share the
// clusters of one name table: the first is read, the others said once.
TEST(Sticks, FilesCrossLinkedPastTheirFirstClusters)
{
	TempDir dir;
	std::vector<std::string> names;
	for (int i = 0; i < 400; i++)
		names.push_back("N" + std::to_string(i));
	Bytes set = program_set_file(names);
	std::vector<ImageEntry> files = tail_linked(set, 2600, "P", ".PCG",
	    "SUB/");
	write_file(dir.at("DISK.IMG"), fat_image({image_folder("SUB", files)},
	    floppy_1440k()));
	write_file(dir.at("ONE.IMG"), fat_image({image_folder("SUB",
	    {files.front()})}, floppy_1440k()));
	const std::string s = walk_separator();
	for (const char *form : {"", "--links", "--json"}) {
		std::vector<std::string> args = {"-m", "DISK.IMG/**/*.*"};
		std::vector<std::string> ref_args = {"-m", "ONE.IMG/**/*.*"};
		if (*form != '\0') {
			args.insert(args.begin(), form);
			ref_args.insert(ref_args.begin(), form);
		}
		RunResult r = run_nomsek_in(dir.path, args);
		RunResult ref = run_nomsek_in(dir.path, ref_args);
		ASSERT_EQ(ref.status, 0) << ref.err;
		EXPECT_EQ(r.out, replaced(ref.out, "ONE.IMG", "DISK.IMG")) << form;
		EXPECT_EQ(r.err, "nomsek: DISK.IMG/SUB" + s +
		    "P001.PCG: cross-linked files, searched once\n") << form;
		EXPECT_EQ(r.status, 2) << form;
	}
}

// A banked dump whose bank 000 is empty is read by its banks 001 and
// 002, at either stride; an empty bank the mask names is said to be.
TEST(Sticks, BankedWithAnEmptyFirstBank)
{
	Floppies f;
	for (int64_t stride : {bank_stride_common, bank_stride_other}) {
		SCOPED_TRACE(stride);
		write_banked_stick(f.dir.at("S.IMG"), {{0, Bytes(512, 0)},
		    {1, f.images[1]}, {2, f.images[2]}}, stride);
		RunResult r = run_nomsek_in(f.dir.path, {"-m", "S.IMG/*/*.*"});
		const std::string sep = walk_separator();
		for (const char *bank : {"001", "002"})
			EXPECT_NE(r.out.find("S.IMG/" + std::string(bank) + sep +
			    "A.PCG"), std::string::npos) << r.out;
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		r = run_nomsek_in(f.dir.path, {"-m", "S.IMG/000/*.*"});
		EXPECT_EQ(r.err, "nomsek: cannot read disk image S.IMG/000: "
		    "bank 000 is empty\n");
		EXPECT_EQ(r.status, 2);
	}
}

// Damaged sticks and tables: a clear result, what can be read read.
TEST(Sticks, DamagedSticksAndTables)
{
	Floppies f;
	// The stick ends inside its last bank's data, 512 bytes into its
	// program set; and in another before its root's end.
	int64_t data_at = static_cast<int64_t>(image_layout(
	    floppy_1440k()).data_at);
	write_banked_stick(f.dir.at("CUT.IMG"), {{0, f.images[0]},
	    {1, f.images[1]}}, bank_stride_common,
	    bank_stride_common + data_at + 512);
	write_banked_stick(f.dir.at("ROOT.IMG"), {{0, f.images[0]},
	    {1, f.images[1]}}, bank_stride_common,
	    bank_stride_common + data_at - 1024);
	RunResult r = run_nomsek_in(f.dir.path, {"-m", "CUT.IMG/001/*.*"});
	EXPECT_EQ(r.err, "nomsek: CUT.IMG/001/A.PCG: damaged: its "
	    "clusters end after 512 of " + std::to_string(long_program_set(
	    "F1a").size()) + " bytes\n");
	EXPECT_NE(r.out.find("F1a10"), std::string::npos);
	EXPECT_EQ(r.status, 2);
	// A GPT whose header CRC fits neither copy: no partitions, said.
	Bytes disk(2 * 1024 * 1024);
	put_gpt(disk, {gpt_partition(64, 64 + 2879)});
	put_bytes(disk, 64 * 512, f.images[0]);
	disk[512 + 16] ^= 1;
	disk[disk.size() - 512 + 16] ^= 1;
	write_file(f.dir.at("GPT.IMG"), disk);
	// An extended partition whose chain comes back on itself.
	Bytes looped(2 * 1024 * 1024);
	put_mbr_entry(looped, 0, 0, 0x01, 64, 2880);
	put_bytes(looped, 64 * 512, f.images[1]);
	put_mbr_entry(looped, 0, 1, 0x05, 3000, 1000);
	put_mbr_entry(looped, 3000, 0, 0x01, 3100, 100);
	put_mbr_entry(looped, 3000, 1, 0x05, 0, 1000);
	write_file(f.dir.at("LOOP.IMG"), looped);
	const struct {
		const char *mask;
		std::string out, err;
	} cases[] = {
		{"ROOT.IMG/001/*.*", "No KORG files found\n", "nomsek: cannot "
		    "read disk image ROOT.IMG/001: no FAT12 or FAT16 volume\n"},
		{"ROOT.IMG/*1/*.PCG", "No KORG files found\n", "nomsek: cannot "
		    "read disk image ROOT.IMG/001: no FAT12 or FAT16 volume\n"},
		{"GPT.IMG", "No KORG files found\n", "nomsek: GPT.IMG: damaged "
		    "partition table, read as far as it goes\n"},
		{"LOOP.IMG/p1/SUB/*.*", std::string(listing_heading) +
		    "F1b       \tD11\tLOOP.IMG/p1/SUB/B.PCG\t\n",
		    "nomsek: LOOP.IMG: damaged partition table, read as far "
		    "as it goes\n"},
	};
	for (const auto &c : cases) {
		r = run_nomsek_in(f.dir.path, {"-m", c.mask});
		EXPECT_EQ(r.out, c.out) << c.mask;
		EXPECT_EQ(r.err, c.err) << c.mask;
		EXPECT_EQ(r.status, 2) << c.mask;
	}
}

// The commands of the README's section on sticks, run on sticks made
// here: /dev/sdb is a banked stick in a file, and their output is what
// the README shows.
TEST(Sticks, TheReadmeShowsRealOutput)
{
	if (walk_separator() != "/")
		GTEST_SKIP() << "the README shows the paths of POSIX systems";
	TempDir dir;
	Bytes pianos = fat_image({image_file("PIANOS.PCG",
	    program_set_file({"GrandPiano"}))});
	Bytes strings = fat_image({image_file("STRINGS.PCG",
	    program_set_file({"Strings"}))}, floppy_720k());
	write_banked_stick(dir.at("sdb"), {{0, strings}, {7, pianos}},
	    bank_stride_common);
	write_file(dir.at("DISK.HFE"), hfe_from_image(pianos, shape_1440k()));
	Bytes disk(4 * 1024 * 1024);
	put_mbr_entry(disk, 0, 0, 0x01, 64, 2880);
	put_mbr_entry(disk, 0, 1, 0x01, 3000, 1440);
	put_bytes(disk, 64 * 512, pianos);
	put_bytes(disk, 3000 * 512, strings);
	write_file(dir.at("HD.IMG"), disk);
	write_file(dir.at("P.IMG"), pianos);
	RunResult made = run_shell_in(dir.path, "mkfs.fat -F 32 -C stick.img "
	    "40000 >/dev/null && mcopy -i stick.img P.IMG ::/DSKA0000.IMG");
	ASSERT_EQ(made.status, 0) << made.err;
	int commands = 0;
	for (const ShownCommand &c :
	    readme_commands("## Sticks as the emulators write them")) {
		std::string command = replaced(c.command, "/dev/sdb", "sdb");
		if (command.rfind("nomsek ", 0) == 0)
			command = "$NOMSEK " + command.substr(7);
		RunResult r = run_shell_in(dir.path, command);
		// CSV ends its lines with CR LF.
		EXPECT_EQ(replaced(r.out, "\r\n", "\n"), c.output) << command;
		EXPECT_EQ(r.err, "") << command;
		EXPECT_EQ(r.status, 0) << command;
		commands++;
	}
	EXPECT_GE(commands, 5);
}

}  // namespace
