/*
 * The file part of a mask: its wildcards, and the files of a place it
 * names.
 */
#include "files/mask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/temp_dir.h"

namespace {

TEST(MaskFits, Wildcards)
{
	const struct {
		const char *name, *mask;
		bool fits;
	} cases[] = {
		{"MINE.STY", "*.*", true}, {"KORG", "*.*", true},
		{"MINE.STY", "*.STY", true}, {"mine.sty", "*.STY", true},
		{"MINE.STY", "*.sty", true}, {"MINE.ARR", "*.STY", false},
		{"ABC", "A*.*", true}, {"ABC", "B*.*", false},
		{"A.B.STY", "*.STY", true}, {"X.STY", "?.STY", true},
		{"XY.STY", "?.STY", false}, {"MINE.STY", "mine.sty", true},
		{"MINE.STY", "MINE.ST", false}, {"MINE.STY", "", true},
		{"MINE.STY", "M*E*.S?Y", true}, {"MINE", "MINE.*", true},
		{"MINE.X", "MINE.*", true}, {"MINEX", "MINE.*", false},
		{"A.B", "A.", false}, {"\xE4.STY", "\xC4.STY", false},
		// Characters, not bytes, and accents' case as a PC sees it.
		{"MÜLLER.STY", "müller.sty", true}, {"müller.sty", "MÜLLER.*", true},
		{"Café Set.STY", "Caf? Set.STY", true},
		{"Café Set.STY", "CAF?????.STY", true},
		{"Café Set.STY", "CAF??????.STY", false},
		{"Café Set.STY", "*É*", true}, {"STRÆKE.ARR", "stræke.arr", true},
		{"MÜLLER.STY", "MULLER.STY", false}, {"Caf\xE9.STY", "Caf?.STY", true},
		{"Caf\xE9.STY", "Café.STY", false}, {"Café.STY", "Caf\xC3?.STY", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mask_fits(c.name, c.mask), c.fits)
		    << c.name << " " << c.mask;
}

TEST(MaskFits, LongMaskStaysCheap)
{
	std::string mask(5000, '*');
	mask += "Q";
	EXPECT_FALSE(mask_fits("ABCDEFGHIJKLMNOPQRSTUVWXYZ.STY", mask.c_str()));
}

std::vector<std::string>
names(Place &place, const char *file_part)
{
	std::vector<std::string> found;
	for (size_t i : mask_files(place, file_part))
		found.push_back(place_file_name(place, i));
	return found;
}

using Names = std::vector<std::string>;

// The kinds list every file; the mask picks them, a plain name as the
// kind finds names: inside an image by its 8.3 name too, ignoring case
// as a PC does, on the file system ignoring ASCII case as the wildcards
// do.
TEST(MaskFiles, PicksAmongEveryFileAKindLists)
{
	TempDir dir;
	Bytes set = program_set_file({"A"});
	std::filesystem::create_directories(dir.at("f"));
	dir.write("f/Mine.STY", set);
	dir.write("f/OTHER.ARR", set);
	dir.write("f/D.IMG", fat_image({image_file("Grand Piano.PCG", set),
	    image_file("B.STY", set)}));
	Place folder;
	PlaceTrouble trouble;
	ASSERT_TRUE(place_open(folder, dir.at("f/"), true, false, trouble));
	EXPECT_EQ(names(folder, "*.*"), (Names{"D.IMG", "Mine.STY",
	    "OTHER.ARR"}));
	EXPECT_EQ(names(folder, "*.sty"), Names{"Mine.STY"});
	EXPECT_EQ(names(folder, "MINE.STY"), Names{"Mine.STY"});
	EXPECT_EQ(names(folder, "MINE"), Names{});
	EXPECT_EQ(names(folder, ""), (Names{"D.IMG", "Mine.STY",
	    "OTHER.ARR"}));
	place_close(folder);
	Place image;
	ASSERT_EQ(place_open_image(image, dir.at("f/D.IMG"), dir.at("f/D.IMG/"),
	    true, false, trouble), Entered::Yes);
	EXPECT_EQ(names(image, "GRANDP~1.PCG"), Names{"Grand Piano.PCG"});
	EXPECT_EQ(names(image, "grand piano.pcg"), Names{"Grand Piano.PCG"});
	EXPECT_EQ(names(image, "G*.PCG"), Names{"Grand Piano.PCG"});
	EXPECT_EQ(names(image, "GRANDP~1.*"), Names{});
	EXPECT_EQ(names(image, "*.STY"), Names{"B.STY"});
	place_close(image);
	// Opened without its files, a place lists none.
	ASSERT_TRUE(place_open(folder, dir.at("f/"), false, true, trouble));
	EXPECT_EQ(names(folder, "*.*"), Names{});
	place_close(folder);
}

}  // namespace
