/*
 * The HTML page of a run (--html): one self-contained page on standard
 * output with the entries, grouped by the place that holds their files,
 * each call a link to the entry it calls in the same place, and the boxes
 * that filter them as the user types.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/keyboard_files.h"
#include "listing/calls.h"

// Writes the page's head and header: what was searched and the version.
// The page shows the entries that fit one of the patterns (all when there
// are none) and call a thing that fits one of uses (all when it is empty).
void html_begin(const char *mask, int pattern_count,
    const char *const *patterns, const std::vector<CallPattern> &uses);

struct HtmlEntry {
	std::string_view name;  // as the JSON gives it
	std::string_view slot;  // what the name search matches: the trimmed slot
	FileKind kind;
	const char *label;
	const char *path;
	const char *detail;
	const EntryCalls &calls;
};

// Takes one entry of the walk, every one: all of a place's entries are
// needed to tell what its calls lead to.  A place's entries are written
// when the walk has left it.
void html_entry(const HtmlEntry &entry);

// Ends the page: the last place, the counts, the script.  Safe to call
// more than once; only the first call writes.
void html_end(uint32_t keyboard_files, bool trouble);
