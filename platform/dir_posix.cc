/*
 * The directory search on POSIX.
 *
 * The directory is the mask up to its last "/" ("." when there is none);
 * the rest is the file part.  The directory is read once, the names that
 * fit are kept in one block and sorted, so that every run and machine
 * lists the same files in the same order.  Only regular files are
 * returned, after following symbolic links: a FIFO or a device with a
 * keyboard file's name must never be opened.  Names beginning with "."
 * are hidden.
 */
#include "platform/dir.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

size_t
dir_prefix_length(const char *mask)
{
	const char *slash = std::strrchr(mask, '/');
	return slash == nullptr ? 0 : static_cast<size_t>(slash - mask) + 1;
}

static DIR *
directory_of(const DirSearch &search)
{
	return static_cast<DIR *>(search.directory);
}

static void
collect(DirSearch &search, const char *file_part)
{
	DIR *dir = directory_of(search);
	while (struct dirent *entry = readdir(dir)) {
		const char *name = entry->d_name;
		if (name[0] == '.' || !mask_fits(name, file_part))
			continue;
		// Links and entries of unknown type are looked at when
		// their turn comes; directories, FIFOs, sockets and devices
		// never are.
		unsigned char type = entry->d_type;
		if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
			continue;
		if (!dir_add(search, name, type == DT_REG))
			break;
	}
}

bool
dir_find_first(DirSearch &search, const char *mask, FoundFile &found)
{
	search.names.clear();
	search.entries.clear();
	search.next = 0;
	size_t prefix = dir_prefix_length(mask);
	std::string path(mask, prefix);
	DIR *dir = opendir(path.empty() ? "." : path.c_str());
	search.directory = dir;
	if (dir == nullptr)
		return false;
	collect(search, mask + prefix);
	dir_sort(search);
	return dir_find_next(search, found);
}

static bool
stat_entry(const DirSearch &search, const char *name, struct stat &st)
{
	return fstatat(dirfd(directory_of(search)), name, &st, 0) == 0;
}

bool
dir_find_next(DirSearch &search, FoundFile &found)
{
	while (search.next < search.entries.size()) {
		size_t i = search.next++;
		found.name = dir_name(search, i);
		found.size = -1;
		if (dir_regular(search, i))
			return true;
		struct stat st;
		if (stat_entry(search, found.name, st) && S_ISREG(st.st_mode)) {
			found.size = st.st_size;
			return true;
		}
	}
	return false;
}

int64_t
dir_file_size(DirSearch &search, FoundFile &found)
{
	struct stat st;
	if (found.size < 0 && stat_entry(search, found.name, st))
		found.size = st.st_size;
	return found.size;
}

void
dir_close(DirSearch &search)
{
	if (search.directory != nullptr)
		closedir(directory_of(search));
	search.directory = nullptr;
}
