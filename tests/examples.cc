/*
 * The bundled examples, written by the fixture writer.
 */
#include "tests/examples.h"

#include "tests/fixture.h"

// Builds five small keyboard files in memory and hands them out as pairs of name and bytes.
// example_files is the one list: write_examples puts its files into a folder, and
// examples_as_entries turns them into disk image entries, so both give the same names and
// contents. The styles and arrangements refer to programs by place, so moving a name in
// example_program_set changes what such a reference points at: d(2, 3) is name 10, "Pizzicato".
static uint16_t
d(int first, int second)
{
	return program_word('D', first, second);
}

static Bytes
example_program_set()
{
	std::vector<std::string> names = {
		"GrandPiano", "Brite Pno", "E.Piano 1", "E.Piano 2",
		"Harpsichrd", "Vibes", "Organ 1", "Jazz Organ",
		"Strings", "Slow Str", "Pizzicato", "Choir",
		"Brass", "Trumpet", "Alto Sax", "Flute",
	};
	// Without the blank names "Std Kit" would be name 16, inside bank D; here it is name 64, which
	// drum_kit_word(7) refers to.
	names.resize(64);  // the rest of bank D is blank
	names.push_back("Std Kit");
	names.push_back("Room Kit");
	names.push_back("Jazz Kit");
	return program_set_file(names);
}

static Bytes
example_styles()
{
	return style_file({
		{"8BEAT", {d(1, 1), d(2, 3), drum_kit_word(7)}},
		{"PIANO BAL", {d(1, 1), program_word('A', 2, 3)}},
		{"16BEAT", {d(4, 5), drum_kit_word(8)}},
		{"ROCK", {d(1, 2)}, true},  // holds no data: never listed
		{"SWING", {program_word('B', 1, 2)}},
	});
}

static Bytes
example_arrangements()
{
	return arrangement_file({
		{"Piano Bal", 49, {d(1, 1), d(2, 3)}},
		{"Ballad", 2, {d(4, 5), d(4, 5), program_word('B', 1, 1)}},
		{"Pop Rock", 60, {d(1, 5), d(8, 8), drum_kit_word(7)}},
		{"Jazz Trio", 52, {program_word('A', 1, 1)}},
	});
}

static Bytes
example_backing_sequences()
{
	return backing_sequence_file({
		{"Intro", 0, 0},
		{"Verse", 9, 48},
		{"Chorus", 64, 56},
		{"Ending", 3, 1, true},
	});
}

static Bytes
example_songs()
{
	// song_file fills the tracks a song leaves out, so "Demo" has filler tracks alone.
	return song_file({
		{"Blues Jam", {{0, 0}, {9, 0}, {64, 0}, {3, 0x80}}},
		{"Piano Solo", {{0, 0}}, true},
		{"Demo", {}, true},
	});
}

std::vector<std::pair<std::string, Bytes>>
example_files()
{
	return {
		{"GIG.BSQ", example_backing_sequences()},
		{"LIVE.ARR", example_arrangements()},
		{"MINE.STY", example_styles()},
		{"PIANOS.PCG", example_program_set()},
		{"SONGS.SNG", example_songs()},
	};
}

void
write_examples(const std::string &dir)
{
	// The folder must exist already: write_file creates none and aborts when it cannot open the
	// path.
	for (const auto &[name, bytes] : example_files())
		write_file(dir + "/" + name, bytes);
}

std::vector<ImageEntry>
examples_as_entries()
{
	std::vector<ImageEntry> entries;
	for (const auto &[name, bytes] : example_files())
		entries.push_back(image_file(name, bytes));
	return entries;
}
