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
#include <string>

#include "common/ascii.h"
#include "files/keyboard_files.h"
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

// The first slot at or after offset that may hold a pattern: one holding
// the first of its characters that is no wildcard, in either case.  The
// table's length when none does.  Most names of a selective search are
// passed over this way, in a scan of the whole table.
static long
next_candidate(const char *names, long total, int width, long offset,
    unsigned char first)
{
	unsigned char other = static_cast<unsigned char>(ascii_lower(
	    static_cast<char>(first)));
	const void *from = names + offset;
	size_t n = static_cast<size_t>(total - offset);
	auto a = static_cast<const char *>(std::memchr(from, first, n));
	auto b = other == first ? nullptr :
	    static_cast<const char *>(std::memchr(from, other, n));
	const char *at = a == nullptr ? b : b == nullptr || a < b ? a : b;
	if (at == nullptr)
		return total;
	long position = at - names;
	return position - position % width;
}

void
search_name_table(int format_byte, const char *names, long total, int width,
    int pattern_count, const char *const *patterns, std::vector<NameHit> &hits)
{
	if (!format_accepted(format_byte) || width <= 0)
		return;
	for (int k = 0; k < pattern_count; k++) {
		const char *pattern = patterns[k];
		if (pattern == nullptr || pattern[0] == '\0')
			continue;
		long length = static_cast<long>(std::strlen(pattern));
		bool plain = plain_pattern(pattern, length);
		std::string wrapped = plain ? std::string() :
		    wrapped_pattern(pattern, length);
		int literal = first_literal(pattern, length);
		unsigned char first = ascii_upper(
		    static_cast<unsigned char>(literal));
		for (long offset = 0; offset + width <= total;
		    offset += width) {
			if (literal >= 0) {
				offset = next_candidate(names, total, width,
				    offset, first);
				if (offset + width > total)
					break;
			}
			int index = static_cast<int>(offset / width);
			const char *slot = names + offset;
			long n = trimmed_length(slot, width);
			if (n > 0 && (plain ? match_plain(slot, n, pattern, length) :
			    match_wild(slot, n, wrapped.data(),
			    static_cast<long>(wrapped.size()))))
				hits.push_back({index, slot, n});
		}
	}
}
