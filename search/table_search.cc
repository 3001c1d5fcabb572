/*
 * The table search.
 *
 * The format byte is tested first: a file of any other format is counted
 * as a keyboard file but yields no names.  Patterns run outside and names
 * inside, so the hits of the first pattern come first, in table order, and
 * a name that fits two patterns is listed twice.
 */
#include "search/table_search.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "listing/report.h"
#include "search/match.h"

static bool
format_accepted(int format_byte)
{
	return std::find(std::begin(accepted_formats),
	    std::end(accepted_formats), format_byte) !=
	    std::end(accepted_formats);
}

// The name's length without its trailing spaces; zero bytes stay.
static long
trimmed_length(const char *slot, int width)
{
	long n = width;
	while (n > 0 && static_cast<unsigned char>(slot[n - 1]) == name_pad)
		n--;
	return n;
}

int
search_name_table(int format_byte, FileKind kind, const char *path,
    const char *names, long total, int width, int pattern_count,
    const char *const *patterns)
{
	if (!format_accepted(format_byte) || width <= 0)
		return 0;
	int hit = 0;
	for (int k = 0; k < pattern_count; k++) {
		const char *pattern = patterns[k];
		if (pattern == nullptr || pattern[0] == '\0')
			continue;
		long length = static_cast<long>(std::strlen(pattern));
		bool plain = plain_pattern(pattern, length);
		int index = 0;
		for (long offset = 0; offset + width <= total;
		    offset += width, index++) {
			const char *slot = names + offset;
			long n = trimmed_length(slot, width);
			if (n > 0 && (plain ? match_plain(slot, n, pattern, length) :
			    match_name(slot, n, pattern, length))) {
				report_match(kind, path, index, slot, n);
				hit = 1;
			}
		}
	}
	return hit;
}
