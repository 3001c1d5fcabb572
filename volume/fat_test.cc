/*
 * The FAT reader against images of the fixture writer: geometries, names,
 * and damaged images.
 */
#include "volume/fat.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "tests/fixture_image.h"
#include "tests/temp_dir.h"
#include "volume/kind.h"

namespace {

// An image written to a file and opened as a volume.
struct OpenImage {
	TempDir dir;
	FatVolume volume{};
	FileHandle file = no_file;
	bool ok = false;

	explicit OpenImage(const Bytes &image)
	{
		dir.write("X.IMG", image);
		file = file_open_read(dir.at("X.IMG").c_str());
		ok = file != no_file &&
		    fat_open(volume, file_source(&file, file_size(file)));
	}
	~OpenImage()
	{
		if (file != no_file)
			file_close(file);
	}
};

// The names of a directory's files and folders, "/" after folders.
std::vector<std::string>
names(const FatVolume &v, uint32_t cluster)
{
	FatDirectory d;
	fat_read_directory(v, cluster, d);
	std::vector<std::string> out;
	for (const FatEntry &e : d.files)
		out.push_back(fat_name(d, e));
	for (const FatEntry &e : d.folders)
		out.push_back(std::string(fat_name(d, e)) + "/");
	return out;
}

// The bytes of a file as its extents give them.
Bytes
contents(const FatVolume &v, const FatEntry &e)
{
	Extents extents;
	fat_extents(v, e, extents);
	Bytes bytes;
	for (const Extent &run : extents.runs) {
		Bytes part(static_cast<size_t>(run.length));
		part.resize(source_read(v.image, run.at, part.data(),
		    part.size()));
		bytes.insert(bytes.end(), part.begin(), part.end());
	}
	return bytes;
}

TEST(Fat, Geometries)
{
	const struct {
		const char *what;
		ImageGeometry geometry;
		bool fat16;
	} cases[] = {
		{"720 KB", floppy_720k(), false},
		{"1.44 MB", floppy_1440k(), false},
		{"2.88 MB", floppy_2880k(), false},
		{"FAT16, 16 MB", fat16_volume(16), true},
		{"FAT16, 4096-byte sectors", fat16_volume(64, 4096), true},
		{"FAT16, 1024-byte sectors", fat16_volume(16, 1024), true},
		// The type changes at 4085 clusters, as DOS has it.
		{"FAT12, 4084 clusters", volume_of_clusters(4084), false},
		{"FAT16, 4085 clusters", volume_of_clusters(4085), true},
	};
	for (const auto &c : cases) {
		Bytes big = counting_bytes(70000);
		// A file in the volume's last cluster.
		Bytes small = counting_bytes(300);
		ImageEntry last = image_file("LAST.PCG", small);
		last.clusters = {image_layout(c.geometry).clusters + 1};
		OpenImage image(fat_image({image_file("BIG.PCG", big),
		    image_file("E.STY", {}), last,
		    image_folder("SUB", {image_file("IN.ARR", {1, 2, 3})})},
		    c.geometry));
		ASSERT_TRUE(image.ok) << c.what;
		EXPECT_EQ(image.volume.bits == 16, c.fat16) << c.what;
		EXPECT_EQ(names(image.volume, 0), (std::vector<std::string>{
		    "BIG.PCG", "E.STY", "LAST.PCG", "SUB/"})) << c.what;
		FatDirectory d;
		fat_read_directory(image.volume, 0, d);
		EXPECT_EQ(contents(image.volume, d.files[0]), big) << c.what;
		EXPECT_EQ(contents(image.volume, d.files[1]), Bytes{}) << c.what;
		EXPECT_EQ(contents(image.volume, d.files[2]), small) << c.what;
		EXPECT_EQ(names(image.volume, d.folders[0].cluster),
		    (std::vector<std::string>{"IN.ARR"})) << c.what;
	}
}

// A source that notes where each read of it starts.
struct NotedReads {
	Source under;
	mutable std::vector<int64_t> starts;
};

size_t
noted_read(const void *context, int64_t at, void *buffer, size_t n)
{
	const auto &noted = *static_cast<const NotedReads *>(context);
	noted.starts.push_back(at);
	return source_read(noted.under, at, buffer, n);
}

// The head an image's probe read is what the volume is opened from: none
// of those bytes is read again, and what lies past them is read as
// without it.
TEST(Fat, HeadReadBeforeIsNotReadAgain)
{
	const struct {
		const char *what;
		ImageGeometry geometry;
		size_t head;  // bytes the probe read
	} cases[] = {
		{"1.44 MB", floppy_1440k(), image_head_length},
		{"720 KB", floppy_720k(), image_head_length},
		// Its FAT and root directory go past the head.
		{"FAT16, 16 MB", fat16_volume(16), image_head_length},
		// A probe's read that came short.
		{"1.44 MB, 4 KiB read", floppy_1440k(), 4096},
	};
	for (const auto &c : cases) {
		Bytes bytes = fat_image({image_file("A.PCG", counting_bytes(700)),
		    image_folder("SUB", {image_file("IN.ARR", {1, 2, 3})})},
		    c.geometry);
		NotedReads noted{memory_source(bytes.data(), bytes.size()), {}};
		Source source{noted_read, &noted, 0,
		    static_cast<int64_t>(bytes.size())};
		FatVolume volume{};
		ASSERT_TRUE(fat_open(volume, source, nullptr,
		    SourceHead{bytes.data(), c.head})) << c.what;
		EXPECT_EQ(names(volume, 0), (std::vector<std::string>{"A.PCG",
		    "SUB/"})) << c.what;
		for (int64_t at : noted.starts)
			EXPECT_GE(at, static_cast<int64_t>(c.head)) << c.what;
	}
}

TEST(Fat, Names)
{
	ImageEntry hidden = image_file("HIDDEN.PCG", {1});
	hidden.attributes = 0x02;
	ImageEntry system = image_file("SYSTEM.PCG", {1});
	system.attributes = 0x04;
	ImageEntry gone = image_file("Deleted Long.PCG", {1});
	gone.deleted = true;
	ImageEntry gone_short = image_file("GONE.PCG", {1});
	gone_short.deleted = true;
	ImageEntry e5 = image_file("\xE5X.PCG", {1});
	e5.short_only = true;
	OpenImage image(fat_image({
	    image_file("Grand Piano Collection.PCG", {1}),
	    image_file("mine.sty", {1}),
	    image_file("pianos.PCG", {1}),  // the lower-case flags alone
	    image_file("MINE.sty", {1}),
	    image_file("MiXeD.Arr", {1}),
	    image_file("UPPER.BSQ", {1}),
	    image_file("NOEXT", {1}),
	    image_file("caf\xC3\xA9 \xE2\x82\xAC.SNG", {1}),  // é and €
	    hidden, system, gone, gone_short, e5,
	    image_folder("Sub Folder", {}),
	}));
	ASSERT_TRUE(image.ok);
	// The 8.3 name's 0xE5 is σ in code page 437.
	EXPECT_EQ(names(image.volume, 0), (std::vector<std::string>{
	    "Grand Piano Collection.PCG", "MINE.sty", "MiXeD.Arr", "NOEXT",
	    "UPPER.BSQ", "caf\xC3\xA9 \xE2\x82\xAC.SNG", "mine.sty",
	    "pianos.PCG", "\xCF\x83X.PCG",
	    "Sub Folder/"}));
}

// An entry is found by its name as shown or by its 8.3 name, in any
// case, and by nothing else.
TEST(Fat, EntriesByName)
{
	OpenImage image(fat_image({
	    image_file("Grand Piano Collection.PCG", {1}),  // GRANDP~1.PCG
	    image_file("mine.sty", {1}),
	    image_folder("Sub Folder", {}),                 // SUBFOL~2
	}));
	ASSERT_TRUE(image.ok);
	FatDirectory d;
	fat_read_directory(image.volume, 0, d);
	ASSERT_EQ(d.files.size(), 2u);
	ASSERT_EQ(d.folders.size(), 1u);
	const FatEntry &grand = d.files[0], &mine = d.files[1];
	const FatEntry &sub = d.folders[0];
	for (const char *name : {"Grand Piano Collection.PCG",
	    "GRAND PIANO COLLECTION.pcg", "GRANDP~1.PCG", "grandp~1.pcg"})
		EXPECT_TRUE(fat_entry_named(d, grand, name)) << name;
	for (const char *name : {"GRANDP~1", "Grand Piano", "GRANDP~2.PCG",
	    "", "Grand Piano Collection.PCG "})
		EXPECT_FALSE(fat_entry_named(d, grand, name)) << name;
	EXPECT_TRUE(fat_entry_named(d, mine, "MINE.STY"));
	EXPECT_FALSE(fat_entry_named(d, mine, "MINE~1.STY"));
	EXPECT_TRUE(fat_entry_named(d, sub, "subfol~2"));
	EXPECT_TRUE(fat_entry_named(d, sub, "SUB FOLDER"));
	EXPECT_FALSE(fat_entry_named(d, sub, "SUBFOL~1"));
}

// The root directory's bytes in the image.
size_t
root_entry(const Bytes &image, const std::string &short_name)
{
	size_t at = image_layout(floppy_1440k()).root_at;
	for (;; at += 32)
		if (std::string(image.begin() + static_cast<long>(at),
		    image.begin() + static_cast<long>(at) + 11) == short_name)
			return at;
}

TEST(Fat, LongNameChainsThatDoNotFit)
{
	// Names of one long-name entry and of two.
	Bytes good = fat_image({image_file("Long Name.PCG", {1}),
	    image_file("Grand Piano Set.PCG", {1})});
	size_t one = root_entry(good, "LONGNA~1PCG");
	size_t two = root_entry(good, "GRANDP~2PCG");
	const std::string one_long = "Long Name.PCG";
	const std::string one_short = "LONGNA~1.PCG";
	const std::string two_long = "Grand Piano Set.PCG";
	const std::string two_short = "GRANDP~2.PCG";
	const struct {
		const char *what;
		size_t at;
		unsigned char value;
		std::vector<std::string> names;
	} cases[] = {
		{"checksum", one - 32 + 13, 0x00, {two_long, one_short}},
		{"no last mark", one - 32, 0x01, {two_long, one_short}},
		{"part number", one - 32, 0x42, {two_long, one_short}},
		{"checksum of part 1 of 2", two - 32 + 13, 0x00,
		    {two_short, one_long}},
	};
	ASSERT_EQ(names(OpenImage(good).volume, 0),
	    (std::vector<std::string>{two_long, one_long}));
	for (const auto &c : cases) {
		Bytes bad = good;
		bad[c.at] = c.value;
		OpenImage image(bad);
		ASSERT_TRUE(image.ok);
		EXPECT_EQ(names(image.volume, 0), c.names) << c.what;
	}
}

TEST(Fat, BootSectorsThatAreNoVolume)
{
	const ImageLayout l = image_layout(floppy_1440k());
	const struct {
		const char *what;
		size_t at;
		std::vector<unsigned char> bytes;
	} cases[] = {
		{"sector size 0", 11, {0, 0}},
		{"sector size 768", 11, {0x00, 0x03}},
		{"sector size 256", 11, {0x00, 0x01}},
		{"sector size 8192", 11, {0x00, 0x20}},
		{"no sectors per cluster", 13, {0}},
		{"3 sectors per cluster", 13, {3}},
		{"no reserved sectors", 14, {0, 0}},
		{"no FAT", 16, {0}},
		{"no root entries", 17, {0, 0}},
		{"no sectors", 19, {0, 0}},
		{"no FAT sectors", 22, {0, 0}},
		{"FAT beyond the image", 22, {0xFF, 0x7F}},
		{"root beyond the image", 17, {0xFF, 0xFF}},
		{"more sectors than the image has", 19, {0xFF, 0xFF}},
	};
	Bytes good = fat_image({image_file("A.PCG", {1})});
	for (const auto &c : cases) {
		Bytes bad = good;
		for (size_t i = 0; i < c.bytes.size(); i++)
			bad[c.at + i] = c.bytes[i];
		OpenImage image(bad);
		// A volume larger than its image is read as far as it goes.
		if (std::string(c.what) == "more sectors than the image has") {
			EXPECT_TRUE(image.ok);
			continue;
		}
		EXPECT_FALSE(image.ok) << c.what;
	}
	EXPECT_FALSE(OpenImage(Bytes(l.data_at, 0)).ok);
	EXPECT_FALSE(OpenImage(Bytes(100, 0xEB)).ok);
	EXPECT_TRUE(OpenImage(good).ok);
}

TEST(Fat, ChainsThatAreDamaged)
{
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	Bytes data = counting_bytes(512 * 4);
	Bytes good = fat_image({image_file("A.PCG", data)}, g, &clusters);
	uint32_t a = clusters["A.PCG"];
	const struct {
		const char *what;
		uint32_t cluster, value;
		size_t length;  // of what can be read
	} cases[] = {
		{"loop back to the start", a + 2, a, 512 * 3},
		{"loop to itself", a, a, 512},
		{"cluster outside the volume", a + 1, 4000, 512 * 2},
		{"free cluster inside the chain", a + 1, 0, 512 * 2},
		{"bad cluster", a, 0xFF7, 512},
		{"ends before the size", a + 1, 0xFFF, 512 * 2},
	};
	for (const auto &c : cases) {
		Bytes bad = good;
		put_fat_entry(bad, g, c.cluster, c.value);
		OpenImage image(bad);
		ASSERT_TRUE(image.ok);
		FatDirectory d;
		fat_read_directory(image.volume, 0, d);
		ASSERT_EQ(d.files.size(), 1u);
		EXPECT_EQ(contents(image.volume, d.files[0]),
		    Bytes(data.begin(), data.begin() + static_cast<long>(c.length)))
		    << c.what;
	}
	// A first cluster outside the volume: nothing to read.
	Bytes bad = good;
	put_word(bad, root_entry(bad, "A       PCG") + 26, 0xFFF0);
	OpenImage image(bad);
	FatDirectory d;
	fat_read_directory(image.volume, 0, d);
	EXPECT_EQ(contents(image.volume, d.files[0]), Bytes{});
}

TEST(Fat, ImageCutShort)
{
	Bytes data = counting_bytes(512 * 8);
	Bytes whole = fat_image({image_file("A.PCG", data)});
	size_t at = image_layout(floppy_1440k()).data_at;
	Bytes cut(whole.begin(), whole.begin() + static_cast<long>(at + 1000));
	OpenImage image(cut);
	ASSERT_TRUE(image.ok);
	FatDirectory d;
	fat_read_directory(image.volume, 0, d);
	ASSERT_EQ(d.files.size(), 1u);
	EXPECT_EQ(contents(image.volume, d.files[0]),
	    Bytes(data.begin(), data.begin() + 1000));
}

TEST(Fat, DirectoryThatLoops)
{
	ImageGeometry g = floppy_1440k();
	std::map<std::string, uint32_t> clusters;
	Bytes image_bytes = fat_image({image_folder("SUB", {
	    image_file("IN.PCG", {1})})}, g, &clusters);
	// The folder's chain loops on itself: read once.
	put_fat_entry(image_bytes, g, clusters["SUB"], clusters["SUB"]);
	OpenImage image(image_bytes);
	ASSERT_TRUE(image.ok);
	EXPECT_EQ(names(image.volume, clusters["SUB"]),
	    (std::vector<std::string>{"IN.PCG"}));
}

}  // namespace

namespace {

// Why fat_open refuses the image, or "" when it opens it.
std::string
refusal(const Bytes &image)
{
	TempDir dir;
	dir.write("X.IMG", image);
	FileHandle file = file_open_read(dir.at("X.IMG").c_str());
	EXPECT_NE(file, no_file);
	FatVolume volume{};
	const char *why = nullptr;
	bool ok = fat_open(volume, file_source(&file, file_size(file)), &why);
	file_close(file);
	return ok ? "" : why;
}

// A root directory must fill whole sectors: mkfs.fat -r 17 makes one that
// does not, which fsck.fat and the kernel refuse and mtools reads short.
TEST(Fat, RootsThatDoNotFillWholeSectors)
{
	auto with_root = [](uint16_t sector_size, uint16_t entries) {
		ImageGeometry g = floppy_1440k();
		g.sector_size = sector_size;
		g.total_sectors = 1474560 / sector_size;
		g.root_entries = entries;
		return g;
	};
	const char *const partial =
	    "its root directory does not fill whole sectors";
	const struct {
		const char *what;
		ImageGeometry geometry;
		std::string why;
	} cases[] = {
		{"17 entries", with_root(512, 17), partial},
		{"224 entries of 2048-byte sectors", with_root(2048, 224),
		    partial},
		{"3 entries", with_root(512, 3), partial},
		{"16 entries", with_root(512, 16), ""},
		{"256 entries of 2048-byte sectors", with_root(2048, 256), ""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(refusal(fat_image({image_file("A.PCG", {1})},
		    c.geometry)), c.why) << c.what;
	EXPECT_EQ(refusal(Bytes(4096, 0)), "no FAT12 or FAT16 volume");
	Bytes no_fat = fat_image({image_file("A.PCG", {1})});
	no_fat[16] = 0;
	EXPECT_EQ(refusal(no_fat), "no FAT12 or FAT16 volume");
}

}  // namespace

namespace {

ImageEntry
short_file(const std::string &name, unsigned char case_flags = 0)
{
	ImageEntry e = image_file(name, {1});
	e.short_only = true;
	e.case_flags = case_flags;
	return e;
}

// The bytes of an 8.3 name from 0x80 up are code page 437, as a PC and
// mtools in that code page show them; the lower-case flags reach every
// letter of it that has a case.
TEST(Fat, ShortNamesInCodePage437)
{
	const struct {
		const char *bytes;
		unsigned char case_flags;
		const char *shown;
	} cases[] = {
		{"CAF\x90.ARR", 0, "CAF\xC3\x89.ARR"},                // CAFÉ.ARR
		{"CAF\x90.ARR", 0x08, "caf\xC3\xA9.ARR"},             // café.ARR
		{"CAF\x90.ARR", 0x10, "CAF\xC3\x89.arr"},
		// ÇÄÅÉÆÖÜÑ.ΓΣΦ, lower: çäåéæöüñ.γσφ
		{"\x80\x8E\x8F\x90\x92\x99\x9A\xA5.\xE2\xE4\xE8", 0x18,
		    "\xC3\xA7\xC3\xA4\xC3\xA5\xC3\xA9\xC3\xA6\xC3\xB6\xC3\xBC"
		    "\xC3\xB1.\xCE\xB3\xCF\x83\xCF\x86"},
		// ΘΩ, lower θω; ß, α, é and ü have no other case here
		{"\xE9\xEA\xE1\xE0\x82\x81.STY", 0x08,
		    "\xCE\xB8\xCF\x89\xC3\x9F\xCE\xB1\xC3\xA9\xC3\xBC.STY"},
		// ░─█₧ and a no-break space: no case, three bytes or two
		{"\xB0\xC4\xDB\x9E\xFF.PCG", 0x18,
		    "\xE2\x96\x91\xE2\x94\x80\xE2\x96\x88\xE2\x82\xA7\xC2\xA0.pcg"},
	};
	for (const auto &c : cases) {
		OpenImage image(fat_image({short_file(c.bytes, c.case_flags)}));
		ASSERT_TRUE(image.ok);
		EXPECT_EQ(names(image.volume, 0),
		    (std::vector<std::string>{c.shown})) << c.bytes;
	}
	// Every byte from 0x80 up is a character of its own in UTF-8.
	std::vector<ImageEntry> all;
	for (int b = 0x80; b < 0x100; b += 8) {
		std::string name;
		for (int k = 0; k < 8; k++)
			name += static_cast<char>(b + k);
		all.push_back(short_file(name + ".SNG"));
	}
	OpenImage image(fat_image(all));
	ASSERT_TRUE(image.ok);
	std::set<std::string> characters;
	for (const std::string &name : names(image.volume, 0)) {
		ASSERT_EQ(name.substr(name.size() - 4), ".SNG");
		for (size_t at = 0; at + 4 < name.size();) {
			size_t n = static_cast<unsigned char>(name[at]) >= 0xE0 ?
			    3 : 2;
			characters.insert(name.substr(at, n));
			at += n;
		}
	}
	EXPECT_EQ(characters.size(), 128u);
}

// A name from a mask names an entry by its name as shown or its 8.3
// name, ignoring case as a PC does.
TEST(Fat, EntriesNamed)
{
	OpenImage image(fat_image({
	    image_folder("Song Folder", {}),
	    short_file("CAF\x90.ARR"),
	    image_file("\xC3\x86r\xC3\xB8 \xCE\xA9mega.PCG", {1}),  // Ærø Ωmega
	    image_file("\xC5\xB8.STY", {1}),                       // Ÿ.STY
	}));
	ASSERT_TRUE(image.ok);
	FatDirectory d;
	fat_read_directory(image.volume, 0, d);
	auto named = [&d](const char *shown, const char *name) {
		for (const FatEntry &e : d.files)
			if (std::string(fat_name(d, e)) == shown)
				return fat_entry_named(d, e, name);
		for (const FatEntry &e : d.folders)
			if (std::string(fat_name(d, e)) == shown)
				return fat_entry_named(d, e, name);
		ADD_FAILURE() << "no entry " << shown;
		return false;
	};
	const char *const cafe = "CAF\xC3\x89.ARR";
	const char *const aero = "\xC3\x86r\xC3\xB8 \xCE\xA9mega.PCG";
	const struct {
		const char *shown, *name;
		bool named;
	} cases[] = {
		{cafe, "CAF\xC3\x89.ARR", true},
		{cafe, "caf\xC3\xA9.arr", true},
		{cafe, "Caf\xC3\xA9.Arr", true},
		{cafe, "CAFE.ARR", false},
		{cafe, "CAF\x90.ARR", false},       // the byte, not UTF-8
		{cafe, "CAF\xC3\x89.AR", false},
		{cafe, "CAF\xC3\x89.ARRR", false},
		{cafe, "CAF\xC3.ARR", false},
		{aero, "\xC3\xA6R\xC3\x98 \xCF\x89MEGA.pcg", true},  // æRØ ωMEGA
		{aero, "RMEGA~2.PCG", true},
		{aero, "rmega~2.pcg", true},
		{aero, "RMEGA~1.PCG", false},
		{aero, "\xC3\xA6r\xC3\xB8 mega.PCG", false},
		{"\xC5\xB8.STY", "\xC3\xBF.sty", true},  // ÿ.sty
		{"Song Folder", "song folder", true},
		{"Song Folder", "SONGFO~1", true},
		{"Song Folder", "songfo~1", true},
		{"Song Folder", "SONGFO~2", false},
		{"Song Folder", "Song Folde", false},
		{"Song Folder", "Song Folder ", false},
		{"Song Folder", "", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(named(c.shown, c.name), c.named) << c.shown << " / "
		    << c.name;
}

}  // namespace

namespace {

// What a walk over every directory of a volume took: each directory read
// once, depth first and at most 64 deep, as the walk over a mask does for
// one part of it.
struct WalkTally {
	std::set<uint32_t> seen;
	size_t directories = 0;
	size_t folders = 0;     // entries of folders listed
	size_t held = 0;        // bytes of the directories on the way down
	size_t most_held = 0;
	bool within_bound = true;  // each held in 4 times the bytes read
};

size_t
bytes_held(const FatDirectory &d)
{
	return d.names.capacity() + (d.files.capacity() +
	    d.folders.capacity()) * sizeof(FatEntry);
}

void
walk_all(const FatVolume &v, uint32_t cluster, int depth, WalkTally &t)
{
	if (!t.seen.insert(cluster).second)
		return;
	FatDirectory d;
	uint64_t before = v.directory_bytes;
	fat_read_directory(v, cluster, d);
	t.directories++;
	t.folders += d.folders.size();
	size_t held = bytes_held(d);
	t.within_bound &= held <= 4 * (v.directory_bytes - before);
	t.held += held;
	t.most_held = std::max(t.most_held, t.held);
	if (depth < 64)
		for (const FatEntry &e : d.folders)
			walk_all(v, e.cluster, depth + 1, t);
	t.held -= held;
}

// Folders that start one cluster further into one long chain: without
// the claims each would be a directory of its own of up to 2 MB, read and
// held 64 deep.  With them CHAIN's directory takes the whole chain and
// every folder in it is empty: the image is read as directory once.
TEST(Fat, FoldersThatStartInsideAnotherDirectory)
{
	for (const ImageGeometry &g : {floppy_1440k(), floppy_2880k()}) {
		std::map<std::string, uint32_t> clusters;
		Bytes bytes = chained_folders_image(g, &clusters);
		ImageLayout l = image_layout(g);
		size_t per_cluster = l.cluster_size / 32;
		size_t chain = std::min((bytes.size() - l.data_at) /
		    l.cluster_size, 65536 / per_cluster);
		OpenImage image(bytes);
		ASSERT_TRUE(image.ok);
		WalkTally t;
		walk_all(image.volume, 0, 0, t);
		EXPECT_EQ(t.directories, 2 + chain - 1) << bytes.size();
		EXPECT_EQ(t.folders, 1 + chain * per_cluster - 2);
		EXPECT_LE(image.volume.directory_bytes, bytes.size());
		EXPECT_LE(t.most_held, 2 * bytes.size());
		EXPECT_TRUE(t.within_bound);
		// Read a second time, as for another part of a mask, the same
		// directories, no larger.
		WalkTally again;
		walk_all(image.volume, 0, 0, again);
		EXPECT_EQ(again.folders, t.folders);
		EXPECT_LE(image.volume.directory_bytes, 2 * bytes.size());
	}
}

// The most a directory's entries can take: 8.3 names each of whose
// eleven bytes is three bytes of UTF-8, and long names of three-byte
// characters.  Each directory is held in at most four times its bytes.
TEST(Fat, DirectoriesHeldInFourTimesTheirBytes)
{
	std::vector<ImageEntry> shorts, longs;
	for (int k = 0; k < 1000; k++) {
		std::string base(8, '\xDB');
		base[0] = static_cast<char>(0xB0 + k % 16);
		base[1] = static_cast<char>(0xB0 + k / 16 % 16);
		base[2] = static_cast<char>(0xB0 + k / 256);
		shorts.push_back(short_file(base + ".\xDB\xDB\xDB"));
		std::string name;
		for (int c = 0; c < 12; c++)
			name += "\xE2\x96\x88";  // █
		longs.push_back(image_file(name + std::to_string(k), {}));
	}
	OpenImage image(fat_image({image_folder("SHORT", shorts),
	    image_folder("LONG", longs)}));
	ASSERT_TRUE(image.ok);
	WalkTally t;
	walk_all(image.volume, 0, 0, t);
	EXPECT_EQ(t.directories, 3u);
	EXPECT_TRUE(t.within_bound);
}

// Which directory claims a cluster goes by which is read first: read
// from its third cluster on, the chain leaves CHAIN its first two.
TEST(Fat, DirectoryChainEndsAtAnotherDirectory)
{
	std::map<std::string, uint32_t> clusters;
	OpenImage image(chained_folders_image(floppy_1440k(), &clusters));
	ASSERT_TRUE(image.ok);
	const uint32_t chain = clusters["CHAIN"];
	const size_t all = 2847 * 16;  // the entries of the chain
	FatDirectory tail, whole;
	fat_read_directory(image.volume, chain + 2, tail);
	EXPECT_EQ(tail.folders.size(), all - 2 * 16);
	fat_read_directory(image.volume, chain, whole);
	EXPECT_EQ(whole.folders.size(), 2 * 16 - 2u);  // "." and ".." not
	EXPECT_EQ(std::string(fat_name(whole, whole.folders[0])), "F10");
	// Each directory again: its own clusters, no more and no fewer.
	fat_read_directory(image.volume, chain + 2, tail);
	EXPECT_EQ(tail.folders.size(), all - 2 * 16);
	fat_read_directory(image.volume, chain, whole);
	EXPECT_EQ(whole.folders.size(), 2 * 16 - 2u);
	FatDirectory inside;
	fat_read_directory(image.volume, chain + 1, inside);
	EXPECT_EQ(inside.folders.size(), 0u);
	EXPECT_EQ(image.volume.directory_bytes,
	    2 * all * 32);
}

}  // namespace

namespace {

// A FAT32 volume whose root holds BIG.PCG, of big's bytes, and the
// folder SUB, of the names sub.
void
expect_big_and_sub(const FatVolume &v, const Bytes &big,
    const std::vector<std::string> &sub)
{
	EXPECT_EQ(v.bits, 32);
	EXPECT_EQ(names(v, 0), (std::vector<std::string>{"BIG.PCG", "SUB/"}));
	FatDirectory d;
	fat_read_directory(v, 0, d);
	ASSERT_EQ(d.files.size(), 1u);
	EXPECT_EQ(contents(v, d.files[0]), big);
	ASSERT_EQ(d.folders.size(), 1u);
	EXPECT_EQ(names(v, d.folders[0].cluster), sub);
}

// A FAT32 volume of mkfs.fat, files copied in by mcopy: the root is a
// cluster chain, and a root whose chain loops, or that an entry names as
// its folder, is read once.
TEST(Fat, Fat32)
{
#ifdef _WIN32
	GTEST_SKIP() << "mkfs.fat and mtools are POSIX programs";
#endif
	TempDir dir;
	Bytes big = counting_bytes(70000);
	dir.write("BIG.PCG", big);
	dir.write("IN.ARR", {1, 2, 3});
	std::string in = "cd " + dir.path + " && ";
	ASSERT_EQ(std::system((in + "mkfs.fat -F 32 -C V.IMG 40000 "
	    ">/dev/null && mmd -i V.IMG ::/SUB && mcopy -i V.IMG BIG.PCG ::/ "
	    "&& mcopy -i V.IMG IN.ARR ::/SUB/").c_str()), 0);
	Bytes volume = read_file(dir.at("V.IMG"));
	const size_t sector = get_word(&volume[11]);
	const size_t fat_at = get_word(&volume[14]) * sector;
	const uint32_t root = get_long(&volume[44]);
	{
		OpenImage image(volume);
		ASSERT_TRUE(image.ok);
		expect_big_and_sub(image.volume, big, {"IN.ARR"});
		// The root by its own cluster, as a damaged entry may name it.
		EXPECT_EQ(names(image.volume, root), std::vector<std::string>{});
	}
	Bytes looped = volume;
	put_long(looped, fat_at + 4 * root, root);
	OpenImage image(looped);
	ASSERT_TRUE(image.ok);
	EXPECT_EQ(names(image.volume, 0),
	    (std::vector<std::string>{"BIG.PCG", "SUB/"}));
	EXPECT_EQ(image.volume.directory_bytes, sector * volume[13]);
	Bytes outside = volume;
	put_long(outside, 44, 0x0FFFFFF0);
	EXPECT_EQ(refusal(outside), "no FAT12 or FAT16 volume");
}

}  // namespace

namespace {

// A FAT32 volume of the fixture writer: a file of ten clusters in the
// root, and a folder of two clusters of entries.
struct Fat32Tree {
	Bytes big = counting_bytes(5000);
	std::vector<std::string> sub;
	std::vector<ImageEntry> root;

	Fat32Tree()
	{
		std::vector<ImageEntry> many;
		for (int i = 0; i < 20; i++) {
			sub.push_back("F" + std::to_string(i) + ".STY");
			many.push_back(image_file(sub.back(), {1}));
		}
		std::sort(sub.begin(), sub.end());
		root = {image_file("BIG.PCG", big), image_folder("SUB", many)};
	}

	// What the volume must read.
	void
	expect_in(const Bytes &image) const
	{
		OpenImage o(image);
		ASSERT_TRUE(o.ok);
		expect_big_and_sub(o.volume, big, sub);
	}
};

// fsck.fat finds nothing wrong with the image, and mtools lists the
// root's names; false where the tools are not installed.
bool
dosfstools_agree(const Bytes &image, const std::string &root_names)
{
#ifdef _WIN32
	(void)image;
	(void)root_names;
	return false;
#else
	if (std::system("command -v fsck.fat >/dev/null 2>&1 && "
	    "command -v mdir >/dev/null 2>&1") != 0)
		return false;
	TempDir dir;
	dir.write("V.IMG", image);
	std::string fsck = "fsck.fat -n " + dir.at("V.IMG") + " >/dev/null 2>&1";
	EXPECT_EQ(std::system(fsck.c_str()), 0) << fsck;
	std::string mdir = "MTOOLS_SKIP_CHECK=1 mdir -b -i " + dir.at("V.IMG") +
	    " :: >" + dir.at("list") + " 2>&1";
	EXPECT_EQ(std::system(mdir.c_str()), 0) << mdir;
	Bytes list = read_file(dir.at("list"));
	EXPECT_EQ(std::string(list.begin(), list.end()), root_names);
	return true;
#endif
}

}  // namespace

TEST(Fat, Fat32OfTheFixtureWriter)
{
	Fat32Tree tree;
	Bytes image = fat_image(tree.root, fat32_volume());
	tree.expect_in(image);
	dosfstools_agree(image, "::/BIG.PCG\n::/SUB/\n");
}

// The top four bits of a FAT32 entry are no part of it: a chain whose
// entries have them set, in a file and in a folder, reads the same.
TEST(Fat, Fat32EntriesTopFourBitsAreNoPartOfThem)
{
	Fat32Tree tree;
	ImageGeometry g = fat32_volume();
	std::map<std::string, uint32_t> clusters;
	const Bytes good = fat_image(tree.root, g, &clusters);
	for (uint32_t top : {0x10000000u, 0x20000000u, 0x40000000u,
	    0x80000000u, 0xF0000000u}) {
		SCOPED_TRACE(top);
		Bytes image = good;
		for (const char *path : {"BIG.PCG", "SUB"}) {
			uint32_t first = clusters[path];
			put_fat_entry(image, g, first, top | (first + 1));
		}
		tree.expect_in(image);
	}
}

// FAT32's root may start at any cluster up to the last, clusters + 1;
// one beyond it is no volume.
TEST(Fat, Fat32RootAtTheLastCluster)
{
	Fat32Tree tree;
	ImageGeometry g = fat32_volume();
	g.root_cluster = image_layout(g).clusters + 1;
	Bytes image = fat_image(tree.root, g);
	ASSERT_EQ(get_long(&image[44]), g.root_cluster);
	tree.expect_in(image);
	dosfstools_agree(image, "::/BIG.PCG\n::/SUB/\n");
	EXPECT_EQ(fat_boot_sector_volume(image.data()),
	    static_cast<int64_t>(image.size()));
	put_long(image, 44, g.root_cluster + 1);
	EXPECT_EQ(refusal(image), "no FAT12 or FAT16 volume");
	EXPECT_EQ(fat_boot_sector_volume(image.data()), 0);
}
