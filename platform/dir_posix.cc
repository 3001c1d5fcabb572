/*
 * Folders on POSIX.
 *
 * A folder is read once with readdir; the names are kept in one block and
 * sorted.  Only regular files are files, after following symbolic links:
 * a FIFO or a device with a keyboard file's name must never be opened.
 * Names beginning with "." are hidden.  The folder stays open while its
 * entries are looked at, so they are asked about relative to it.
 */
#include "platform/dir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

const char path_separator = '/';

bool
is_path_separator(char c)
{
	return c == '/';
}

size_t
dir_prefix_length(const char *mask)
{
	const char *slash = std::strrchr(mask, '/');
	return slash == nullptr ? 0 : static_cast<size_t>(slash - mask) + 1;
}

static DIR *
directory_of(const Folder &folder)
{
	return static_cast<DIR *>(folder.handle);
}

// Reads the folder's entries: 0, or the error number of a read that
// failed before the end.
static int
collect(Folder &folder, bool want_files, bool want_folders)
{
	DIR *dir = directory_of(folder);
	for (;;) {
		errno = 0;
		struct dirent *entry = readdir(dir);
		if (entry == nullptr)
			return errno;
		const char *name = entry->d_name;
		if (name[0] == '.')
			continue;
		// Links and entries of unknown type are looked at when their
		// turn comes; FIFOs, sockets and devices never are.
		unsigned char type = entry->d_type;
		bool maybe = type == DT_LNK || type == DT_UNKNOWN;
		if (want_files && (type == DT_REG || maybe) &&
		    !folder_add(folder, folder.files, name, type == DT_REG))
			return 0;
		if (want_folders && (type == DT_DIR || type == DT_REG || maybe) &&
		    !folder_add(folder, folder.folders, name, type == DT_DIR,
		    type == DT_REG))
			return 0;
	}
}

bool
folder_open(Folder &folder, const std::string &path, bool want_files,
    bool want_folders, int &error)
{
	folder_clear(folder, path);
	DIR *dir = opendir(path.empty() ? "." : path.c_str());
	if (dir == nullptr) {
		error = errno;
		return false;
	}
	folder.handle = dir;
	// A folder read only in part is not taken for all of it.
	int failed = collect(folder, want_files, want_folders);
	if (failed != 0) {
		folder_close(folder);
		folder_clear(folder, path);
		error = failed;
		return false;
	}
	folder_sort(folder);
	return true;
}

void
folder_close(Folder &folder)
{
	if (folder.handle != nullptr)
		closedir(directory_of(folder));
	folder.handle = nullptr;
}

static bool
stat_entry(const Folder &folder, const FolderEntry &entry, struct stat &st)
{
	return fstatat(dirfd(directory_of(folder)), folder_name(folder, entry),
	    &st, 0) == 0;
}

bool
folder_file(Folder &folder, const FolderEntry &entry, int64_t &size)
{
	size = -1;
	if (entry.known)
		return true;
	struct stat st;
	if (!stat_entry(folder, entry, st) || !S_ISREG(st.st_mode))
		return false;
	size = st.st_size;
	return true;
}

int64_t
folder_file_size(Folder &folder, const FolderEntry &entry)
{
	struct stat st;
	return stat_entry(folder, entry, st) ? st.st_size : -1;
}

int64_t
path_file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

static FolderEntryType
type_of(const struct stat &st, FolderId &id)
{
	id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
	if (S_ISDIR(st.st_mode))
		return FolderEntryType::Folder;
	return S_ISREG(st.st_mode) ? FolderEntryType::File :
	    FolderEntryType::None;
}

FolderEntryType
folder_entry_type(Folder &folder, const FolderEntry &entry, FolderId &id,
    int64_t &size)
{
	struct stat st;
	size = -1;
	if (!stat_entry(folder, entry, st))
		return FolderEntryType::None;
	size = st.st_size;
	return type_of(st, id);
}

static bool
stat_path(const std::string &path, struct stat &st)
{
	return stat(path.empty() ? "." : path.c_str(), &st) == 0;
}

bool
folder_id(const std::string &path, FolderId &id)
{
	struct stat st;
	return stat_path(path, st) &&
	    type_of(st, id) == FolderEntryType::Folder;
}

FolderEntryType
path_type(const std::string &path)
{
	struct stat st;
	FolderId id;
	if (!stat_path(path, st))
		return FolderEntryType::None;
	return S_ISBLK(st.st_mode) ? FolderEntryType::File : type_of(st, id);
}

bool
path_is_device(const std::string &path)
{
	struct stat st;
	return !path.empty() && stat_path(path, st) && S_ISBLK(st.st_mode);
}

int
path_lookup_error(const std::string &path)
{
	struct stat st;
	return lstat(path.empty() ? "." : path.c_str(), &st) == 0 ? 0 : errno;
}
