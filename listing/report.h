/*
 * The match listing: one line per hit on standard output, with paging and
 * the Esc abort.
 */
#pragma once

#include <string_view>

#include "files/keyboard_files.h"

// Before the first hit: with --csv or --json, standard output is set to
// carry data as written, and CSV gets its header row, entries or none.
void report_start();

// Lists one hit.  name is the 10-byte slot (not zero-terminated) and
// length its length without trailing spaces.
void report_match(FileKind kind, const char *path, int index,
    const char *name, long length);

// For the links (listing/links.cc), which write in the same forms.
void location_label(FileKind kind, int index, char (&label)[24]);
const char *kind_word(FileKind kind);
// How the bytes of a field are read as text for CSV and JSON, which are
// UTF-8.  An entry name is the keyboard's bytes, 0x80-0xFF standing for
// the characters of the same number; a path, as every other field, is
// UTF-8, each byte of it that is not part of a valid UTF-8 sequence
// standing for U+FFFD.
enum class Encoding { Keyboard, Utf8 };
void csv_field(std::string_view text, const char *after,
    Encoding form = Encoding::Utf8);
void json_string(std::string_view text, Encoding form = Encoding::Utf8);
// What is written between the two is one entry of the listing: with -p
// it goes on the page as a whole, after the prompt where it would not
// fit; then Esc ends the run.
void page_entry_begin();
void page_entry_end();
