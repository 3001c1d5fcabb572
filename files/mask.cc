/*
 * The file part of a mask: DOS's wildcards, and the files of a place they
 * fit.
 */
#include "files/mask.h"

#include <cstring>

#include "common/pc_case.h"

// The usual greedy glob with one backtrack point, a character at a time
// (UTF-8, case ignored as a PC ignores it): linear in practice and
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
			continue;
		}
		const unsigned char *p_next = p, *s_next = s;
		if (p < pend) {
			uint32_t pc = next_char(p_next);
			uint32_t sc = next_char(s_next);
			if (pc == '?' || upper_letter(pc) == upper_letter(sc)) {
				p = p_next;
				s = s_next;
				continue;
			}
		}
		if (star == nullptr)
			return false;
		p = star;
		next_char(resume);
		s = resume;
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


std::vector<size_t>
mask_files(Place &place, const char *file_part)
{
	std::vector<size_t> chosen;
	size_t count = place_file_count(place);
	// Where the kind finds names its own way, it finds a name without
	// wildcards; elsewhere that fits as the wildcards fit.
	bool plain = *file_part != '\0' && place_finds_names(place) &&
	    std::strpbrk(file_part, "*?") == nullptr;
	for (size_t i = 0; i < count; i++)
		if (plain ? place_file_named(place, i, file_part) :
		    mask_fits(place_file_name(place, i), file_part))
			chosen.push_back(i);
	return chosen;
}
