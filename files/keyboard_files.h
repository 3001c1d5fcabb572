/*
 * The five kinds of keyboard file and everything the program relies on
 * about their layout.  Offsets are bytes from the start of the file unless
 * they name a record; all integers are little-endian.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "common/file_kinds.h"

// Common header.
constexpr char korg_magic[] = "KORG";  // compared byte for byte
constexpr size_t magic_length = 4;
constexpr size_t format_byte_offset = 4;
constexpr size_t header_probe_length = 5;  // magic and format byte
constexpr size_t header_length = 16;
constexpr unsigned char accepted_formats[] = {0x35, 0x39, 0x3C, 0x48};

// Name descriptor: long offset, long length of a name table.
constexpr size_t name_descriptor_length = 8;
constexpr size_t descriptor_table_offset = 0;
constexpr size_t descriptor_table_length = 4;
constexpr int64_t program_set_descriptor = 24;
constexpr int64_t style_descriptor = 16;  // styles and arrangements

constexpr int name_width = 10;
constexpr unsigned char name_pad = ' ';
constexpr long name_table_limit = 4000;  // bytes, so 400 names

// Program sets: entries 0 to 63 are bank D, drum kits follow from Dr7.
constexpr int bank_d_entries = 64;
constexpr int first_drum_kit = 7;

// Style files.
constexpr size_t style_header_length = 32;
constexpr size_t style_directory_field = 24;         // long offset
constexpr size_t style_directory_length_field = 28;  // long length
constexpr size_t style_directory_entry_length = 6;
constexpr size_t style_entry_size_field = 4;  // word: block size
constexpr size_t style_block_length = 1168;   // bytes read of a block
constexpr size_t style_program_fields[] = {38, 42, 46, 50, 54, 58};
constexpr size_t style_empty_field = 534;  // equal to the next: empty
constexpr size_t style_empty_mark_field = 1166;

// Arrangement files.
constexpr size_t arrangement_header_length = 32;
constexpr size_t arrangement_records_field = 24;  // long offset
constexpr size_t arrangement_record_length = 131;
constexpr size_t arrangement_style_field = 10;
constexpr size_t arrangement_program_fields[] = {34, 42, 50, 58, 66, 74};

// Backing-sequence and song files hold exactly ten entries.
constexpr int fixed_entries = 10;

// Their tables have a word at the head of each 34-byte slot and a
// closing word; entry i is empty when its word equals the next one.
constexpr size_t table_slot_length = 34;

// Backing-sequence files.
constexpr int64_t bsq_records_offset = 16;
constexpr size_t bsq_record_length = 195;
constexpr size_t bsq_name_field = 0;
constexpr size_t bsq_arrangement_field = 10;
constexpr size_t bsq_style_field = 12;
constexpr int64_t bsq_table_offset = 1966;
constexpr size_t bsq_table_length = 342;
constexpr int64_t bsq_size_limit = 2308;  // this size or less: no data
constexpr size_t bsq_load_length = 2292;  // the records and the table

// Song files.
constexpr int64_t song_records_offset = 16;
constexpr size_t song_record_length = 296;
constexpr size_t song_name_field = 53;
constexpr size_t song_track_field = 93;
constexpr size_t song_track_length = 12;
constexpr int song_tracks = 16;
constexpr size_t track_program_byte = 0;
constexpr size_t track_flags_byte = 10;
// 2976 to 3175 hold nothing the program reads.
constexpr int64_t song_table_offset = 3176;
constexpr size_t song_table_length = 542;
constexpr int64_t song_size_limit = 3718;  // this size or less: no data
constexpr size_t song_load_length = 2960;  // the ten records

// A long used as a file offset: signed, so a negative one seeks nowhere.
inline int64_t
get_offset(const unsigned char *p)
{
	return static_cast<int32_t>(get_long(p));
}
