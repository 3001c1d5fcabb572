/*
 * The FAT reader against images of the fixture writer: geometries, names,
 * and damaged images.
 */
#include "volume/fat.h"

#include <gtest/gtest.h>

#include "tests/fixture_image.h"
#include "tests/temp_dir.h"

namespace {

// An image written to a file and opened as a volume.
struct OpenImage {
	TempDir dir;
	FatVolume volume{};
	bool ok = false;

	explicit OpenImage(const Bytes &image)
	{
		dir.write("X.IMG", image);
		FileHandle file = file_open_read(dir.at("X.IMG").c_str());
		ok = file != no_file && fat_open(volume, file, file_size(file));
		if (!ok && file != no_file)
			file_close(file);
	}
	~OpenImage()
	{
		if (ok)
			file_close(volume.image);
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
		part.resize(file_read_at(v.image, run.at, part.data(),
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
		EXPECT_EQ(image.volume.fat16, c.fat16) << c.what;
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
	EXPECT_EQ(names(image.volume, 0), (std::vector<std::string>{
	    "Grand Piano Collection.PCG", "MINE.sty", "MiXeD.Arr", "NOEXT",
	    "UPPER.BSQ", "caf\xC3\xA9 \xE2\x82\xAC.SNG", "mine.sty",
	    "pianos.PCG", "\xE5X.PCG",
	    "Sub Folder/"}));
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
