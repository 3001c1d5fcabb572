/*
 * File-mask wildcards and the ordering of directory listings, shared by
 * every platform's directory search.
 */
#include "platform/dir.h"

#include <algorithm>
#include <cstring>

// Matches names against masks, ignoring the case of ASCII letters, and sorts search results by
// byte value, where case counts. mask_fits may run glob_fits twice; dir_sort reorders only the
// offsets and types, leaving the name bytes in place.
static unsigned char
upper(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// The usual greedy glob with one backtrack point: linear in practice and
// quadratic at worst, whatever the mask.
static bool
glob_fits(const unsigned char *s, const unsigned char *p, size_t pn)
{
	const unsigned char *star = nullptr, *resume = nullptr;
	const unsigned char *pend = p + pn;
	while (*s != '\0') {
		if (p < pend && *p == '*') {
			star = ++p;
			resume = s;
		} else if (p < pend && (*p == '?' || upper(*p) == upper(*s))) {
			p++;
			s++;
		} else if (star != nullptr) {
			// Lets the last star take one more character and retries: with "*ab" on "aab", b fails
			// at index 1, so matching restarts there and succeeds.
			p = star;
			s = ++resume;
		} else {
			return false;
		}
	}
	while (p < pend && *p == '*')
		p++;
	return p == pend;
}

bool
mask_fits(const char *name, const char *file_part)
{
	auto s = reinterpret_cast<const unsigned char *>(name);
	auto p = reinterpret_cast<const unsigned char *>(file_part);
	size_t pn = std::strlen(file_part);
	if (pn == 0)
		return true;
	if (glob_fits(s, p, pn))
		return true;
	// A final ".*" may also match nothing when the name has no dot: "README.*" fits "README"
	// through its first pn - 2 bytes.
	return pn >= 2 && p[pn - 2] == '.' && p[pn - 1] == '*' &&
	    std::strchr(name, '.') == nullptr && glob_fits(s, p, pn - 2);
}

void
dir_sort(DirSearch &search)
{
	const char *names = search.names.data();
	std::vector<size_t> order(search.starts.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
		return std::strcmp(names + search.starts[a],
		    names + search.starts[b]) < 0;
	});
	std::vector<uint32_t> starts(order.size());
	std::vector<unsigned char> types(order.size());
	for (size_t i = 0; i < order.size(); i++) {
		// One order fills both arrays, so each name keeps its type.
		starts[i] = search.starts[order[i]];
		types[i] = search.types[order[i]];
	}
	search.starts.swap(starts);
	search.types.swap(types);
}
