/*
 * The directory search on Windows: FindFirstFileA and FindNextFileA with
 * the mask as it stands, so its wildcards follow the system's rules
 * ("*.*" is every name).  Ordinary files only: no directories, hidden or
 * system files, devices or volume labels.  The names are collected and
 * sorted by their bytes, so the listing is in the same order as on other
 * systems.  The directory prefix ends at the last "\" or "/" or, failing
 * those, at a drive colon.
 */
#include "platform/dir.h"

#include <cstring>
#include <string>
#include <windows.h>

size_t
dir_prefix_length(const char *mask)
{
	size_t end = 0;
	for (size_t i = 0; mask[i] != '\0'; i++)
		if (mask[i] == '\\' || mask[i] == '/')
			end = i + 1;
	if (end == 0) {
		const char *colon = std::strchr(mask, ':');
		if (colon != nullptr)
			end = static_cast<size_t>(colon - mask) + 1;
	}
	return end;
}

static bool
ordinary(const WIN32_FIND_DATAA &data)
{
	const DWORD unwanted = FILE_ATTRIBUTE_DIRECTORY |
	    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
	    FILE_ATTRIBUTE_DEVICE;
	return (data.dwFileAttributes & unwanted) == 0;
}

bool
dir_find_first(DirSearch &search, const char *mask, FoundFile &found)
{
	search.names.clear();
	search.entries.clear();
	search.next = 0;
	search.directory = nullptr;
	search.prefix.assign(mask, dir_prefix_length(mask));
	// A mask that names only a directory names every file in it.
	std::string pattern = mask;
	if (pattern.size() == search.prefix.size())
		pattern += "*";
	WIN32_FIND_DATAA data;
	HANDLE find = FindFirstFileA(pattern.c_str(), &data);
	if (find == INVALID_HANDLE_VALUE)
		return false;
	do {
		if (ordinary(data) && !dir_add(search, data.cFileName, true))
			break;
	} while (FindNextFileA(find, &data));
	FindClose(find);
	dir_sort(search);
	return dir_find_next(search, found);
}

bool
dir_find_next(DirSearch &search, FoundFile &found)
{
	if (search.next >= search.entries.size())
		return false;
	found.name = dir_name(search, search.next++);
	found.size = -1;
	return true;
}

int64_t
dir_file_size(DirSearch &search, FoundFile &found)
{
	if (found.size >= 0)
		return found.size;
	std::string path = search.prefix + found.name;
	WIN32_FILE_ATTRIBUTE_DATA data;
	if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
		found.size = static_cast<int64_t>(
		    static_cast<uint64_t>(data.nFileSizeHigh) << 32 |
		    data.nFileSizeLow);
	return found.size;
}

void
dir_close(DirSearch &search)
{
	search.directory = nullptr;
}
