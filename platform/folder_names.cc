/*
 * The names of folder listings: one block, entries into it, in order.
 */
#include "platform/folder_names.h"

#include <algorithm>
#include <cstring>

// Entries keep offsets, not pointers, since names may move as it grows: "AB", then "C", start at 0
// and 3.
bool
folder_add(FolderNames &folder, std::vector<FolderEntry> &list, const char *name,
    bool known, bool file)
{
	size_t at = folder.names.size();
	// The offset must fit 32 bits; past this limit nothing is added.
	if (at > UINT32_MAX - 4096)
		return false;
	list.push_back({static_cast<uint32_t>(at), known, file});
	folder.names.insert(folder.names.end(), name,
	    name + std::strlen(name) + 1);
	return true;
}

void
folder_sort(FolderNames &folder)
{
	const char *names = folder.names.data();
	// strcmp compares unsigned bytes, so "Z" comes before "a", whatever the locale.
	auto by_name = [names](const FolderEntry &a, const FolderEntry &b) {
		return std::strcmp(names + a.name, names + b.name) < 0;
	};
	std::sort(folder.files.begin(), folder.files.end(), by_name);
	std::sort(folder.folders.begin(), folder.folders.end(), by_name);
}

void
folder_names_clear(FolderNames &folder)
{
	folder.names.clear();
	folder.files.clear();
	folder.folders.clear();
}
