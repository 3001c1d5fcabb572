/*
 * The table search: every pattern over every name of one name table.
 */
#pragma once

#include <vector>

// A name that fits a pattern: its index in the table, its slot (not
// zero-terminated) and the slot's length without trailing spaces.
struct NameHit {
	int index;
	const char *slot;
	long length;
};

// names holds total bytes of names width bytes wide.  Appends the hits to
// hits, those of the first pattern first, each pattern's in table order;
// none when the format byte is not one that holds names.
void search_name_table(int format_byte, const char *names, long total,
    int width, int pattern_count, const char *const *patterns,
    std::vector<NameHit> &hits);
