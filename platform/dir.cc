/*
 * File-mask wildcards, and what every platform's folder code shares.
 */
#include "platform/dir.h"

#include <algorithm>
#include <cstdint>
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

const char *
folder_name(const Folder &folder, const FolderEntry &entry)
{
	return folder.names.data() + entry.name;
}

void
folder_clear(Folder &folder, const std::string &path)
{
	folder.handle = nullptr;
	folder.path = path;
	folder_names_clear(folder);
}
