/*
 * nomsek-fixtures: writes the project's keyboard files.
 *
 *	nomsek-fixtures examples DIR	the bundled examples
 *	nomsek-fixtures seeds DIR	seed inputs for the fuzzers, in
 *					DIR/files, DIR/match, DIR/image,
 *					DIR/banked, DIR/partitions and
 *					DIR/hfe
 *	nomsek-fixtures corpus DIR N [SEED]
 *					N files for the benchmarks
 *	nomsek-fixtures stick DIR N [SEED]
 *					N disk images for the benchmarks, in
 *					DIR/images, and their files in
 *					DIR/folders
 *	nomsek-fixtures sticks DIR N [SEED]
 *					the same, and the images again as
 *					the banks of DIR/BANKED.IMG, a
 *					sparse file, and as HFE files in
 *					DIR/hfe
 *	nomsek-fixtures pages DIR	what the browser test makes pages
 *					of: a small stick in DIR/stick and
 *					hostile names in DIR/hostile
 *	nomsek-fixtures hostile DIR	the hostile images of the
 *					benchmarks: cross-linked nests, a
 *					shared name table, damaged HFE
 *					disks and names holding C1 controls
 *
 * Everything it writes comes from the fixture writer, so anyone can make
 * the files again.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>

#include "tests/corpus.h"
#include "files/keyboard_files.h"
#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "volume/banked.h"

// Small images for the image fuzzer: a volume of a few sectors holding
// the examples, folders and long names, folders inside one another's
// directory, and the head of a FAT16 volume.
static void
write_image_seeds(const std::string &dir)
{
	std::vector<ImageEntry> examples;
	for (const auto &[name, bytes] : example_files())
		examples.push_back(image_file(name, bytes));
	ImageGeometry tiny;
	tiny.fats = 1;
	tiny.sectors_per_fat = 1;
	tiny.root_entries = 32;
	tiny.total_sectors = 100;
	write_file(dir + "/examples", fat_image(examples, tiny));
	write_file(dir + "/folders", fat_image({
	    image_folder("Gig 2019", {image_file("Grand Piano.PCG",
	        program_set_file({"GrandPiano"})),
	        image_folder("old", {image_file("mine.sty", examples[2].data)})}),
	    image_file("LIVE.ARR", examples[1].data)}, tiny));
	write_file(dir + "/chained", chained_folders_image(tiny));
	tiny.sector_size = 1024;
	tiny.total_sectors = 50;
	write_file(dir + "/sectors", fat_image(examples, tiny));
	Bytes fat16 = fat_image({image_file("PIANOS.PCG", examples[3].data)},
	    fat16_volume(8));
	fat16.resize(65536);
	write_file(dir + "/fat16", fat16);
}

// A small stick of two images, with folders and long names and a place
// with two program sets that hold the same slots, and a folder
// whose names and paths hold markup, quotes, "&", bytes 0x80-0xFF, stars
// and a zero byte: a page must show them all as text, and match them as
// nomsek does.
static void
write_page_fixtures(const std::string &dir)
{
	std::vector<ImageEntry> examples;
	for (const auto &[name, bytes] : example_files())
		examples.push_back(image_file(name, bytes));
	std::filesystem::create_directories(dir + "/stick");
	write_file(dir + "/stick/DSKA0000.IMG", fat_image(examples));
	write_file(dir + "/stick/DSKA0001.IMG", fat_image({
	    image_folder("Gig 2019", {image_file("Grand Piano.PCG",
	        program_set_file({"GrandPiano", "Str*ngs", "*BA", "Pad #2"})),
	        image_file("Spare.PCG", program_set_file({"Piano Two",
	            "Other"})),
	        image_file("Gig.STY", style_file({{"Gig Beat",
	            {program_word('D', 1, 1), program_word('D', 1, 2),
	            program_word('D', 4, 4)}}})),
	        image_folder("old", {image_file("mine.sty",
	            examples[2].data)})}),
	    image_file("LIVE.ARR", examples[1].data)}));

	// Styles cut inside their program words, in a folder and in an image
	// of it, and a program whose name begins with "*".
	std::vector<StyleEntry> styles = {{"Cut Beat",
	    {program_word('D', 1, 1), program_word('D', 1, 2),
	    program_word('D', 1, 3)}}, {"After", {program_word('D', 1, 4)}}};
	Bytes cut = style_file(styles);
	cut.resize(style_block_at(styles, 0) + 44);
	std::vector<ImageEntry> damaged = {image_file("CUT.STY", cut),
	    image_file("STAR.PCG", program_set_file({"*Tubular", "Two",
	        "Three", "Four"})),
	    image_file("U.STY", style_file({{"Bells",
	        {program_word('D', 1, 1), drum_kit_word(7)}}}))};
	std::filesystem::create_directories(dir + "/damaged");
	for (const ImageEntry &e : damaged)
		write_file(dir + "/damaged/" + e.name, e.data);
	write_file(dir + "/damaged/DISK.IMG", fat_image(damaged));

	std::string hostile = dir + "/hostile/<img src=x "
	    "onerror=\"window.pwned=1\"> & 'caf\xE9'";
	std::filesystem::create_directories(hostile);
	write_file(hostile + "/<script>window.pwned=2<.PCG", program_set_file({
	    "<script>", "</script>", "<!--", "&amp;", "\"q'\"", "caf\xE9\x80\xFF",
	    "*BA", "**A", "x*y", "#1 Lead", std::string("AB\0CD", 5),
	    "<img src=x", "a\xA0" "b\xC9"}));
	write_file(hostile + "/&lt;b&gt;.STY", style_file({
	    {"<b>bold</b", {program_word('D', 1, 1)}},
	    {"on\"x\"=1", {drum_kit_word(7)}}}));
}

// Seeds for the readers of sticks: a banked stick as fuzz_banked reads
// its description, MBR and GPT disks of 64 KiB, and HFE files of two
// cylinders, v1 and v3.
static void
write_stick_seeds(const std::string &dir)
{
	for (const char *kind : {"banked", "partitions", "hfe"})
		std::filesystem::create_directories(dir + "/" + kind);
	Bytes floppy = fat_image({image_file("A.PCG",
	    program_set_file({"GrandPiano"}))}, floppy_720k());
	// Banks 0, 1 and 3, the stick cut inside bank 3.
	for (int stride : {0, 1}) {
		Bytes stick = {static_cast<unsigned char>(stride), 0, 0, 0};
		put_word(stick, 1, stride ? 5300 : 5000);
		for (int bank = 0; bank < 4; bank++)
			if (bank == 2)
				stick.resize(stick.size() + 512, 0);
			else
				stick.insert(stick.end(), floppy.begin(),
				    floppy.begin() + 512);
		write_file(dir + "/banked/stride" + std::to_string(stride), stick);
	}
	Bytes volume = fat_image({}, volume_of_clusters(20));
	volume.resize(8 * 512);
	Bytes mbr(128 * 512);
	put_mbr_entry(mbr, 0, 0, 0x01, 8, 24);
	put_extended(mbr, 1, 40, 80, {{41, 24, 0x01}, {80, 24, 0x0E}});
	put_bytes(mbr, 8 * 512, volume);
	put_bytes(mbr, 41 * 512, volume);
	write_file(dir + "/partitions/mbr", mbr);
	Bytes gpt(128 * 512);
	put_gpt(gpt, {gpt_partition(40, 63), gpt_partition(64, 80)});
	put_bytes(gpt, 40 * 512, volume);
	write_file(dir + "/partitions/gpt", gpt);
	FloppyShape shape{2, 2, 9, 250};
	Bytes image(2 * 2 * 9 * 512);
	std::copy(floppy.begin(), floppy.begin() + static_cast<long>(
	    image.size()), image.begin());
	write_file(dir + "/hfe/v1", hfe_from_image(image, shape));
	write_file(dir + "/hfe/v3", hfe_from_image(image, shape, true));
	// The image fuzzer walks them too, and an image inside an image.
	write_file(dir + "/image/mbr", mbr);
	write_file(dir + "/image/gpt", gpt);
	write_file(dir + "/image/hfe", hfe_from_image(image, shape));
	write_file(dir + "/image/nested", fat_image({image_file("IN.IMG",
	    fat_image({image_file("A.PCG", program_set_file({"Inner"}))},
	    volume_of_clusters(20)))}, volume_of_clusters(60)));
}

static void
write_seeds(const std::string &dir)
{
	std::string files = dir + "/files", match = dir + "/match";
	std::filesystem::create_directories(files);
	std::filesystem::create_directories(match);
	std::filesystem::create_directories(dir + "/image");
	write_image_seeds(dir + "/image");
	write_stick_seeds(dir);
	write_examples(files);
	// Each kind again at another format byte and with odd fields.
	Bytes styles = style_file({{"A1", {0xFFFF}}, {"B2", {}, true, 1168}});
	write_file(files + "/WRAP.STY", styles);
	put_long(styles, style_directory_length_field, 0xFFFFFFF0);
	write_file(files + "/NEG.STY", styles);
	write_file(files + "/FMT.PCG", program_set_file({"X", "", "#1"},
	    0x48));
	write_file(files + "/NEG.ARR", arrangement_file({{"A", -1, {0x8000}}}));
	write_file(files + "/ZERO.BSQ", backing_sequence_file({
	    {std::string("AB\0CD", 5), 0xFFFF, -32768}}));
	write_file(files + "/FULL.SNG", song_file({{"S", {{255, 0xFF},
	    {133, 0x80}, {65, 0}}}}));
	// Matcher seeds: a split byte, then a text and a pattern.
	const char *const pairs[][2] = {
		{"GrandPiano", "PIANO"}, {"*BA", "A"}, {"AB\0CD", "B*C"},
		{"D1", "D#"}, {"**A", "**"}, {"abc", "A?C"},
	};
	int n = 0;
	for (const auto &pair : pairs) {
		std::string text = pair[0], pattern = pair[1];
		if (text == "AB")
			text = std::string("AB\0CD", 5);
		std::string bytes = static_cast<char>(text.size()) + text +
		    pattern;
		Bytes seed(bytes.begin(), bytes.end());
		write_file(match + "/seed" + std::to_string(n++), seed);
	}
}

// Hostile images, each under 1.5 MB: NESTED.IMG, 200 images of 200 of
// 200, tail-linked; SHARED.IMG, 2,600 program sets of one 400-name
// table; HFE disks whose root's first (ROOT1) or second (ROOT2) sector
// is missing, with a stray sector (STRAY), with a sector missing inside
// a file of an image on it (OUTER); and C1.IMG, names holding the C1
// controls as UTF-8 and as raw bytes.
static void
write_hostile(const std::string &dir)
{
	write_file(dir + "/NESTED.IMG", tail_linked_nest(200, 3));
	std::vector<std::string> names;
	for (int i = 0; i < 400; i++)
		names.push_back("N" + std::to_string(i));
	write_file(dir + "/SHARED.IMG", fat_image({image_folder("SUB",
	    tail_linked(program_set_file(names), 2600, "P", ".PCG", "SUB/"))},
	    floppy_1440k()));
	Bytes root = root_of_two_sectors();
	size_t root_at = image_layout(floppy_1440k()).root_at / 512;
	write_file(dir + "/ROOT1.HFE", hfe_with_bad_lba(root, root_at));
	write_file(dir + "/ROOT2.HFE", hfe_with_bad_lba(root, root_at + 1));
	write_file(dir + "/STRAY.HFE", hfe_with_stray_sector(root));
	std::map<std::string, uint32_t> inner_at, outer_at;
	Bytes inner = fat_image({image_file("A.PCG", program_set_file(names))},
	    floppy_720k(), &inner_at);
	Bytes outer = fat_image({image_file("INNER.IMG", inner)},
	    floppy_1440k(), &outer_at);
	write_file(dir + "/OUTER.HFE", hfe_with_bad_lba(outer,
	    image_layout(floppy_1440k()).data_at / 512 + outer_at["INNER.IMG"] -
	    2 + image_layout(floppy_720k()).data_at / 512 + inner_at["A.PCG"] -
	    2 + 1));
	write_file(dir + "/C1.IMG", fat_image({image_file("C\xC2\x9B" "1.PCG",
	    program_set_file({"Esc\xC2\x9B" "2J", "Raw\x9B" "2J", "\x85Next",
	    "Plain"}))}));
}

// The images of write_stick again, as the banks of one banked stick and
// as HFE files of the same names.
static void
write_sticks(const std::string &dir, long count, uint32_t seed)
{
	write_stick(dir, count, seed);
	std::filesystem::create_directories(dir + "/hfe");
	std::vector<StickBank> banks;
	for (long i = 0; i < count; i++) {
		char disk[32];
		std::snprintf(disk, sizeof disk, "DSKA%04ld", i);
		Bytes image = read_file(dir + "/images/" + disk + ".IMG");
		write_file(dir + "/hfe/" + disk + ".HFE",
		    hfe_from_image(image, shape_1440k()));
		if (i < bank_limit)
			banks.push_back({static_cast<int>(i), image});
	}
	write_banked_stick(dir + "/BANKED.IMG", banks, bank_stride_common);
}

int
main(int argc, char **argv)
{
	if (argc == 3 && std::strcmp(argv[1], "examples") == 0) {
		write_examples(argv[2]);
		return 0;
	}
	if (argc == 3 && std::strcmp(argv[1], "seeds") == 0) {
		write_seeds(argv[2]);
		return 0;
	}
	if (argc == 3 && std::strcmp(argv[1], "hostile") == 0) {
		std::filesystem::create_directories(argv[2]);
		write_hostile(argv[2]);
		return 0;
	}
	if (argc == 3 && std::strcmp(argv[1], "pages") == 0) {
		write_page_fixtures(argv[2]);
		return 0;
	}
	if ((argc == 4 || argc == 5) && (std::strcmp(argv[1], "corpus") == 0 ||
	    std::strcmp(argv[1], "stick") == 0 ||
	    std::strcmp(argv[1], "sticks") == 0)) {
		long count = std::strtol(argv[3], nullptr, 10);
		uint32_t seed = argc == 5 ? static_cast<uint32_t>(
		    std::strtoul(argv[4], nullptr, 10)) : 1;
		std::filesystem::create_directories(argv[2]);
		if (argv[1][0] == 'c')
			write_corpus(argv[2], count, seed);
		else if (std::strcmp(argv[1], "stick") == 0)
			write_stick(argv[2], count, seed);
		else
			write_sticks(argv[2], count, seed);
		return 0;
	}
	std::fprintf(stderr, "usage: nomsek-fixtures examples DIR\n"
	    "       nomsek-fixtures seeds DIR\n"
	    "       nomsek-fixtures corpus DIR N [SEED]\n"
	    "       nomsek-fixtures stick DIR N [SEED]\n"
	    "       nomsek-fixtures sticks DIR N [SEED]\n"
	    "       nomsek-fixtures pages DIR\n"
	    "       nomsek-fixtures hostile DIR\n");
	return 2;
}
