/*
 * The HTML page of a run (--html): one self-contained page on standard
 * output with every listed entry, grouped by the place that holds its
 * file, and the boxes that filter them as the user types.
 */
#pragma once

#include <cstdint>
#include <string_view>

// Writes the page's head and header: what was searched and the version.
void html_begin(const char *mask, int pattern_count,
    const char *const *patterns);

struct HtmlEntry {
	std::string_view name;        // as the JSON gives it
	std::string_view match_text;  // what the patterns were matched against
	const char *label;
	const char *path;
	const char *kind;             // the JSON's word for the file's kind
	const char *detail;
};

// Adds one entry to the page's data.
void html_entry(const HtmlEntry &entry);

// Ends the page: its counts, its script.  Safe to call more than once;
// only the first call writes.
void html_end(uint32_t keyboard_files, bool trouble);
