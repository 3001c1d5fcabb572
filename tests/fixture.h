/*
 * The fixture writer: keyboard files of all five kinds, built in code.
 * The tests, the fuzzing seeds, the benchmark corpus and the bundled
 * examples all come from here, so every file the project ships or tests
 * with is one it wrote itself.
 *
 * Each builder gives a well-formed file; tests that need a damaged one
 * change its bytes afterwards with put_word, put_long or resize.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

void put_word(Bytes &file, size_t offset, uint16_t value);
void put_long(Bytes &file, size_t offset, uint32_t value);
// A name of at most 10 bytes, padded with spaces.
void put_name(Bytes &file, size_t offset, const std::string &name);

// Program references as program_label reads them.
uint16_t program_word(char bank, int first, int second);  // 'A'-'D', 1-8
uint16_t drum_kit_word(int kit);                           // 1-8

constexpr unsigned char default_format = 0x39;

// Program sets: names 0-63 are bank D, 64 on are drum kits from Dr7.
// The file is the header, the descriptor at 24 and the table at 32.
Bytes program_set_file(const std::vector<std::string> &names,
    unsigned char format = default_format);

struct StyleEntry {
	std::string name;
	std::vector<uint16_t> programs;  // up to six program words
	bool empty = false;
	uint16_t block_size = 1200;      // at least 1168
};

// Layout: header, name descriptor at 16, directory offset and length at
// 24 and 28, the names at 32, then the directory, then the blocks.
Bytes style_file(const std::vector<StyleEntry> &styles,
    unsigned char format = default_format);
// Where the file's directory and first block lie.
size_t style_directory_at(size_t count);
size_t style_block_at(const std::vector<StyleEntry> &styles, size_t index);

struct ArrangementEntry {
	std::string name;
	int16_t style = 0;               // a style number (P11 is 0)
	std::vector<uint16_t> programs;  // up to six program words
};

// Layout: header, name descriptor at 16, record offset at 24, the names
// at 32, then the 131-byte records.
Bytes arrangement_file(const std::vector<ArrangementEntry> &arrangements,
    unsigned char format = default_format);
size_t arrangement_records_at(size_t count);

struct BackingSequenceEntry {
	std::string name;  // raw bytes: a zero byte may stand inside
	uint16_t arrangement = 0;
	int16_t style = 0;
	bool empty = false;
};

// Ten records (missing ones are blank and empty), the sequence table and
// some sequence data, so the file is larger than the size limit.
Bytes backing_sequence_file(const std::vector<BackingSequenceEntry> &slots,
    unsigned char format = default_format);

struct SongTrack {
	uint8_t program;
	uint8_t flags;  // bit 7 set: banks A, B, C and Dr1-Dr6
};

struct SongEntry {
	std::string name;
	std::vector<SongTrack> tracks;  // up to sixteen; the rest are A11
	bool empty = false;
};

Bytes song_file(const std::vector<SongEntry> &slots,
    unsigned char format = default_format);

// n bytes that differ from place to place, to see that a read took the
// right ones.
Bytes counting_bytes(size_t n);

// Writes bytes to path; aborts the program when that fails.
void write_file(const std::string &path, const Bytes &bytes);

// The bytes of a file; none when it cannot be read.
Bytes read_file(const std::string &path);
