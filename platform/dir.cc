/*
 * File-mask wildcards and the ordering of directory listings, shared by
 * every platform's directory search.
 */
#include "platform/dir.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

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
		} else if (p < pend && (*p == '?' || ascii_upper(*p) == ascii_upper(*s))) {
			p++;
			s++;
		} else if (star != nullptr) {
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
	return pn >= 2 && p[pn - 2] == '.' && p[pn - 1] == '*' &&
	    std::strchr(name, '.') == nullptr && glob_fits(s, p, pn - 2);
}

bool
dir_add(DirSearch &search, const char *name, bool regular)
{
	size_t at = search.names.size();
	if (at >= dir_type_known)
		return false;
	search.entries.push_back(static_cast<uint32_t>(at) |
	    (regular ? dir_type_known : 0));
	search.names.insert(search.names.end(), name,
	    name + std::strlen(name) + 1);
	return true;
}

const char *
dir_name(const DirSearch &search, size_t i)
{
	return search.names.data() + (search.entries[i] & ~dir_type_known);
}

bool
dir_regular(const DirSearch &search, size_t i)
{
	return (search.entries[i] & dir_type_known) != 0;
}

void
dir_sort(DirSearch &search)
{
	const char *names = search.names.data();
	std::sort(search.entries.begin(), search.entries.end(),
	    [names](uint32_t a, uint32_t b) {
		return std::strcmp(names + (a & ~dir_type_known),
		    names + (b & ~dir_type_known)) < 0;
	});
}
