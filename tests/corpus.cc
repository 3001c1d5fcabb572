/*
 * The benchmark corpus, built with the fixture writer.
 */
#include "tests/corpus.h"

#include <cstdio>
#include <cstring>

#include <filesystem>

#include "tests/fixture.h"
#include "tests/fixture_image.h"

namespace {

// A small linear congruential generator: the same corpus on every
// machine for the same seed.
struct Random {
	// The whole state of the sequence. Unsigned arithmetic wraps modulo 2^32, which the generator
	// relies on. A copy would repeat the same draws, so the functions below take the struct by
	// reference.
	uint32_t state;
	uint32_t next()
	{
		state = state * 1664525u + 1013904223u;
		// The low bits of such a generator repeat after short periods, so the lowest eight are
		// dropped. The result has 24 bits, 0 to 16777215.
		return state >> 8;
	}
	int between(int low, int high)
	{
		// Both ends are included: between(1, 8) takes the draw modulo 8 and adds 1. high must not
		// be below low; high = low - 1 would divide by zero.
		return low + static_cast<int>(next() %
		    static_cast<uint32_t>(high - low + 1));
	}
};

const char *const words[] = {
	"Piano", "Grand", "E.Piano", "Organ", "Strings", "Brass", "Flute",
	"Sax", "Guitar", "Bass", "Choir", "Pad", "Synth", "Lead", "Bell",
	"Harp", "Vibes", "Clav", "Horn", "Trumpet", "Cello", "Violin",
	"Oboe", "Accord", "Sitar", "Koto", "Pan", "Whistle", "Voice", "Hit",
	"8Beat", "16Beat", "Ballad", "Swing", "Rock", "Pop", "Jazz", "Funk",
	"Latin", "Bossa", "Samba", "Waltz", "March", "Polka", "Disco",
	"House", "Shuffle", "Blues", "Gospel", "Country", "Reggae", "Tango",
};

std::string
entry_name(Random &random)
{
	char name[32];
	// One draw in a hundred gives the marker. With its single digit, as in "Marimba 4", it has
	// nine characters and survives the cut to ten below.
	if (random.next() % 100 == 0) {
		std::snprintf(name, sizeof name, "%s %d", corpus_marker,
		    random.between(1, 9));
	} else {
		const char *word = words[random.next() % (sizeof words /
		    sizeof *words)];
		// Seven letters, a space and two digits make exactly ten characters, as in "Strings 42". A
		// word of eight letters would lose its second digit, so such a word goes without a number.
		if (std::strlen(word) < 8)
			std::snprintf(name, sizeof name, "%s %d", word,
			    random.between(1, 99));
		else
			std::snprintf(name, sizeof name, "%s", word);
	}
	// Cuts the name to ten characters. After a shorter name this writes behind the terminator that
	// snprintf set, still inside the buffer, and changes nothing.
	name[10] = '\0';
	return name;
}

uint16_t
program(Random &random)
{
	static const char banks[] = "ABCD";
	if (random.next() % 8 == 0)
		return drum_kit_word(random.between(1, 8));
	// Modulo 4 keeps the index off the terminating zero of banks.
	return program_word(banks[random.next() % 4], random.between(1, 8),
	    random.between(1, 8));
}

std::vector<uint16_t>
programs(Random &random)
{
	std::vector<uint16_t> list;
	for (int i = 0; i < 6; i++)
		list.push_back(program(random));
	return list;
}

// Data that the program never reads, so the files have their real size.
void
add_data(Bytes &file, Random &random, size_t length)
{
	// Each byte costs one draw, so a changed length shifts everything drawn afterwards, the later
	// files included.
	for (size_t i = 0; i < length; i++)
		file.push_back(static_cast<unsigned char>(random.next()));
}

// Kinds 0 to 3 have their own case and any other number makes a song. The generator runs on from
// file to file, so a file depends on all that was drawn before it.
Bytes
corpus_file(int kind, Random &random)
{
	switch (kind) {
	case 0: {
		std::vector<std::string> names;
		int n = random.between(64, 80);
		for (int i = 0; i < n; i++)
			names.push_back(entry_name(random));
		Bytes file = program_set_file(names);
		// 160 bytes for each name: 64 to 80 names add 10240 to 12800 bytes.
		add_data(file, random, static_cast<size_t>(n) * 160);
		return file;
	}
	case 1: {
		std::vector<StyleEntry> styles;
		int n = random.between(10, 40);
		for (int i = 0; i < n; i++)
			styles.push_back({entry_name(random), programs(random),
			    random.next() % 10 == 0,
			    static_cast<uint16_t>(random.between(1168, 4096))});
		return style_file(styles);
	}
	case 2: {
		std::vector<ArrangementEntry> arrangements;
		for (int i = 0; i < 64; i++)
			arrangements.push_back({entry_name(random),
			    static_cast<int16_t>(random.between(0, 103)),
			    programs(random)});
		return arrangement_file(arrangements);
	}
	case 3: {
		std::vector<BackingSequenceEntry> slots;
		for (int i = 0; i < 10; i++)
			slots.push_back({entry_name(random),
			    static_cast<uint16_t>(random.between(0, 63)),
			    static_cast<int16_t>(random.between(0, 103)),
			    random.next() % 4 == 0});
		Bytes file = backing_sequence_file(slots);
		add_data(file, random, random.between(2000, 20000));
		return file;
	}
	default: {
		std::vector<SongEntry> slots;
		for (int i = 0; i < 10; i++) {
			SongEntry song{entry_name(random), {},
			    random.next() % 4 == 0};
			// Sixteen tracks of two bytes: the first takes any value, the second keeps its top bit
			// alone and is 0 or 0x80.
			for (int t = 0; t < 16; t++)
				song.tracks.push_back({static_cast<uint8_t>(
				    random.next()), static_cast<uint8_t>(
				    random.next() & 0x80)});
			slots.push_back(song);
		}
		Bytes file = song_file(slots);
		add_data(file, random, random.between(5000, 30000));
		return file;
	}
	}
}

}  // namespace

void
write_corpus(const std::string &dir, long count, uint32_t seed)
{
	static const char *const extensions[] = {"PCG", "STY", "ARR", "BSQ",
		"SNG"};
	Random random{seed};
	for (long i = 0; i < count; i++) {
		// The kind indexes extensions and selects the case in corpus_file, so both must keep the
		// same order. File 7 has kind 2 and is written as K000007.ARR.
		int kind = static_cast<int>(i % 5);
		char name[32];
		std::snprintf(name, sizeof name, "/K%06ld.%s", i,
		    extensions[kind]);
		write_file(dir + name, corpus_file(kind, random));
	}
}

void
write_stick(const std::string &dir, long count, uint32_t seed)
{
	static const char *const extensions[] = {"PCG", "STY", "ARR", "BSQ",
		"SNG"};
	Random random{seed};
	std::filesystem::create_directories(dir + "/images");
	for (long i = 0; i < count; i++) {
		char disk[32];
		std::snprintf(disk, sizeof disk, "DSKA%04ld.IMG", i);
		std::string folder = dir + "/folders/" + disk;
		std::filesystem::create_directories(folder);
		std::vector<ImageEntry> entries;
		for (int k = 0; k < 10; k++) {
			char name[32];
			// The numbers run on across the disks: disk 3 holds K000030 to K000039. As ten is a
			// multiple of five, k % 5 is also the kind write_corpus gives that number.
			std::snprintf(name, sizeof name, "K%06ld.%s", i * 10 + k,
			    extensions[k % 5]);
			// Generated once and used twice, so that the folder and the image hold the same bytes;
			// a second call would draw a different file.
			Bytes file = corpus_file(k % 5, random);
			write_file(folder + "/" + name, file);
			entries.push_back(image_file(name, file));
		}
		write_file(dir + "/images/" + disk, fat_image(entries));
	}
}
