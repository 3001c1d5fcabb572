/*
 * The fixture writer.
 */
#include "tests/fixture.h"

#include <cstdio>
#include <cstdlib>

#include "files/keyboard_files.h"

// Builds keyboard files as byte vectors and moves such vectors to and from disk. put_word,
// put_long and put_name write at a given offset and grow the vector when it is too short, with
// numbers stored low byte first. A file builder starts from header, which gives zeros with the
// magic and format byte set, and then writes its names, tables and records over or after that. The
// offset functions, such as style_block_at, serve both the builders and callers who want to find a
// part again, so a change of layout belongs there.
void
put_word(Bytes &file, size_t offset, uint16_t value)
{
	if (file.size() < offset + 2)
		file.resize(offset + 2);
	file[offset] = value & 0xFF;
	file[offset + 1] = value >> 8;
}

void
put_long(Bytes &file, size_t offset, uint32_t value)
{
	// The low word goes first, so 0x12345678 is stored as 78 56 34 12.
	put_word(file, offset, value & 0xFFFF);
	put_word(file, offset + 2, value >> 16);
}

void
put_name(Bytes &file, size_t offset, const std::string &name)
{
	if (file.size() < offset + name_width)
		file.resize(offset + name_width);
	// A longer name is cut at name_width. The length comes from the string's size, so a zero byte
	// inside the name is copied and does not end it.
	for (int i = 0; i < name_width; i++)
		file[offset + i] = static_cast<size_t>(i) < name.size() ?
		    static_cast<unsigned char>(name[i]) : name_pad;
}

uint16_t
program_word(char bank, int first, int second)
{
	static const uint16_t banks[] = {0x000, 0x040, 0x100, 0x140};
	// The bases leave the low six bits free for two numbers of three bits: ('D', 2, 3) gives 0x140
	// | 1 << 3 | 2 = 0x14A. The arguments are not checked: a first of 9 would carry into bit 6 and
	// name another bank.
	return banks[bank - 'A'] | (first - 1) << 3 | (second - 1);
}

uint16_t
drum_kit_word(int kit)
{
	// Kit 7 gives 0x206.
	return 0x200 | (kit - 1);
}

static Bytes
header(unsigned char format, size_t length)
{
	// The length must cover the magic and the format byte, since both are written by plain
	// indexing, which does not grow the file.
	Bytes file(length, 0);
	for (size_t i = 0; i < magic_length; i++)
		file[i] = korg_magic[i];
	file[format_byte_offset] = format;
	return file;
}

constexpr size_t names_at = 32;

static void
put_names(Bytes &file, size_t descriptor, const std::vector<std::string> &names)
{
	put_long(file, descriptor + descriptor_table_offset, names_at);
	// The table's length is in bytes, not in names.
	put_long(file, descriptor + descriptor_table_length,
	    static_cast<uint32_t>(names.size() * name_width));
	for (size_t i = 0; i < names.size(); i++)
		put_name(file, names_at + name_width * i, names[i]);
}

Bytes
program_set_file(const std::vector<std::string> &names, unsigned char format)
{
	Bytes file = header(format, names_at);
	put_names(file, program_set_descriptor, names);
	return file;
}

size_t
style_directory_at(size_t count)
{
	return names_at + name_width * count;
}

size_t
style_block_at(const std::vector<StyleEntry> &styles, size_t index)
{
	// The blocks follow the directory back to back, so the sizes of all earlier blocks add up:
	// with the default size, block 2 starts 2400 bytes after block 0. An index equal to the number
	// of styles gives the end of the last block.
	size_t at = style_directory_at(styles.size()) +
	    style_directory_entry_length * styles.size();
	for (size_t i = 0; i < index; i++)
		at += styles[i].block_size;
	return at;
}

template <class Entry>
static std::vector<std::string>
names_of(const std::vector<Entry> &entries)
{
	// The order is kept, so name i belongs to entry i.
	std::vector<std::string> names;
	for (const auto &e : entries)
		names.push_back(e.name);
	return names;
}

Bytes
style_file(const std::vector<StyleEntry> &styles, unsigned char format)
{
	Bytes file = header(format, names_at);
	put_names(file, style_descriptor, names_of(styles));
	size_t directory = style_directory_at(styles.size());
	put_long(file, style_directory_field, directory);
	put_long(file, style_directory_length_field,
	    style_directory_entry_length * styles.size());
	for (size_t i = 0; i < styles.size(); i++) {
		size_t entry = directory + style_directory_entry_length * i;
		// A directory entry holds the style's own index and its block's size but no offset; a
		// block's place follows from the sizes before it.
		put_word(file, entry, static_cast<uint16_t>(i));
		put_word(file, entry + style_entry_size_field,
		    styles[i].block_size);
	}
	for (size_t i = 0; i < styles.size(); i++) {
		const StyleEntry &s = styles[i];
		size_t block = style_block_at(styles, i);
		// Growing the file first gives the whole block as zeros, also the parts no field is
		// written to. With a block size too small for the fields, put_word would write into the
		// next block's place.
		file.resize(block + s.block_size, 0);
		// Unused program slots refer to A11, which is never listed.
		for (size_t k = 0; k < s.programs.size() && k < 6; k++)
			put_word(file, block + style_program_fields[k],
			    s.programs[k]);
		put_word(file, block + style_empty_field, 0x0100);
		// The two words are equal for an empty style and differ for one with data: 0x0100 twice,
		// or 0x0100 and 0x0200.
		put_word(file, block + style_empty_mark_field,
		    s.empty ? 0x0100 : 0x0200);
	}
	return file;
}

size_t
arrangement_records_at(size_t count)
{
	return names_at + name_width * count;
}

Bytes
arrangement_file(const std::vector<ArrangementEntry> &arrangements,
    unsigned char format)
{
	Bytes file = header(format, names_at);
	// The name table is described at the same place as in a style file.
	put_names(file, style_descriptor, names_of(arrangements));
	size_t records = arrangement_records_at(arrangements.size());
	put_long(file, arrangement_records_field, records);
	for (size_t i = 0; i < arrangements.size(); i++) {
		const ArrangementEntry &a = arrangements[i];
		size_t record = records + arrangement_record_length * i;
		file.resize(record + arrangement_record_length, 0);
		put_name(file, record, a.name);
		// The cast keeps the bits of a negative style number: -1 is stored as 0xFFFF.
		put_word(file, record + arrangement_style_field,
		    static_cast<uint16_t>(a.style));
		// Program words after the sixth are dropped, and missing ones stay zero.
		for (size_t k = 0; k < a.programs.size() && k < 6; k++)
			put_word(file, record + arrangement_program_fields[k],
			    a.programs[k]);
	}
	return file;
}

// A sequence or song table: entry i's data starts at word i and ends at
// word i + 1, so an empty entry has two equal words.
static void
put_table(Bytes &file, size_t table, const std::vector<bool> &empty)
{
	uint16_t at = 0;
	// One word more than there are entries is written, as the last entry needs an end too. Three
	// entries with data and then empty ones give 0, 64, 128, 192, 192 and so on.
	for (int i = 0; i <= fixed_entries; i++) {
		put_word(file, table + table_slot_length * i, at);
		if (i < fixed_entries && !empty[i])
			at += 64;
	}
}

Bytes
backing_sequence_file(const std::vector<BackingSequenceEntry> &slots,
    unsigned char format)
{
	// The full length is set at once, so the file passes the size limit even when every slot is
	// empty.
	Bytes file = header(format, bsq_size_limit + 256);
	std::vector<bool> empty(fixed_entries, true);
	for (int i = 0; i < fixed_entries; i++) {
		size_t record = bsq_records_offset + bsq_record_length * i;
		BackingSequenceEntry e;
		// Slots past fixed_entries are ignored.
		if (static_cast<size_t>(i) < slots.size())
			e = slots[i];
		else
			e.empty = true;
		put_name(file, record + bsq_name_field, e.name);
		put_word(file, record + bsq_arrangement_field, e.arrangement);
		put_word(file, record + bsq_style_field,
		    static_cast<uint16_t>(e.style));
		empty[i] = e.empty;
	}
	put_table(file, bsq_table_offset, empty);
	return file;
}

Bytes
song_file(const std::vector<SongEntry> &slots, unsigned char format)
{
	Bytes file = header(format, song_size_limit + 256);
	std::vector<bool> empty(fixed_entries, true);
	for (int i = 0; i < fixed_entries; i++) {
		size_t record = song_records_offset + song_record_length * i;
		SongEntry e;
		if (static_cast<size_t>(i) < slots.size())
			e = slots[i];
		else
			e.empty = true;
		put_name(file, record + song_name_field, e.name);
		for (int t = 0; t < song_tracks; t++) {
			SongTrack track = {0, 0x80};  // A11
			if (static_cast<size_t>(t) < e.tracks.size())
				track = e.tracks[t];
			size_t at = record + song_track_field +
			    song_track_length * t;
			// Plain indexing does not grow the file, so the track bytes must lie within the length
			// given to header.
			file[at + track_program_byte] = track.program;
			file[at + track_flags_byte] = track.flags;
		}
		empty[i] = e.empty;
	}
	put_table(file, song_table_offset, empty);
	return file;
}

Bytes
counting_bytes(size_t n)
{
	Bytes b(n);
	// The first term alone would repeat every 256 bytes; i / 251 shifts the later rounds. Byte 0
	// is 0, while byte 256 is 1792 + 1, cut to 1.
	for (size_t i = 0; i < n; i++)
		b[i] = static_cast<unsigned char>(i * 7 + i / 251);
	return b;
}

void
write_file(const std::string &path, const Bytes &bytes)
{
	FILE *f = std::fopen(path.c_str(), "wb");
	// An empty vector skips fwrite, as its data pointer may be null. The result of fclose counts
	// too, because buffered bytes may reach the disk only then.
	if (f == nullptr || (!bytes.empty() &&
	    std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
	    std::fclose(f) != 0) {
		std::perror(path.c_str());
		std::abort();
	}
}

Bytes
read_file(const std::string &path)
{
	// An empty file and one that cannot be opened give the same result, so a caller cannot tell
	// them apart.
	Bytes bytes;
	if (FILE *f = std::fopen(path.c_str(), "rb")) {
		unsigned char buffer[65536];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
			bytes.insert(bytes.end(), buffer, buffer + n);
		std::fclose(f);
	}
	return bytes;
}
