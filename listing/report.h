/*
 * The match listing: one line per hit on standard output, with paging and
 * the Esc abort.
 */
#pragma once

#include <string_view>
#include <vector>

#include "files/keyboard_files.h"
#include "listing/calls.h"
#include "listing/json_text.h"
#include "platform/stream.h"

// Before the first hit: CSV gets its header row, entries or none.
void report_start();

// Lists one hit in file.  name is the 10-byte slot (not zero-terminated) and
// length its length without trailing spaces.
void report_match(FileKind kind, const FileRef &file, int index,
    const char *name, long length);

// For the links (listing/links.cc), which write in the same forms.
void location_label(FileKind kind, int index, char (&label)[24]);
const char *kind_word(FileKind kind);
// Fields of CSV as json_string writes those of JSON (listing/json_text.h).
void csv_field(std::string_view text, const char *after,
    Encoding form = Encoding::Utf8);
// What is written between the two is one entry of the listing: with -p
// it goes on the page as a whole, after the prompt where it would not
// fit; then Esc ends the run.
void page_entry_begin();
void page_entry_end();

// Before the first entry and after the last: the forms that frame their
// entries (the HTML page) write their beginning and their end.  Standard
// output carries any form but the listing as data, byte for byte.  The mask,
// the patterns and the --uses patterns are those the user gave.
void report_begin(const char *mask, int pattern_count,
    const char *const *patterns, const std::vector<CallPattern> &uses);
void report_end();
