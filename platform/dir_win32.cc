/*
 * Folders on Windows: FindFirstFileW and FindNextFileW.  The files are
 * those that the file part names by the system's own wildcards ("*.*" is
 * every name), ordinary files only: no folders, hidden or system files,
 * devices or volume labels.  The possible folders are every folder and
 * ordinary file of the folder.  The names are sorted by their bytes, so a
 * walk goes as on other systems.  A path's folder part ends at the last
 * "\" or "/" or, failing those, at a drive colon.  Paths and names are
 * UTF-8 here as everywhere in the program, and UTF-16 for the system.
 */
#include "platform/dir.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>

#include "platform/wide_text.h"

const char path_separator = '\\';

bool
is_path_separator(char c)
{
	return c == '\\' || c == '/';
}

size_t
dir_prefix_length(const char *mask)
{
	size_t end = 0;
	for (size_t i = 0; mask[i] != '\0'; i++)
		if (is_path_separator(mask[i]))
			end = i + 1;
	if (end == 0) {
		const char *colon = std::strchr(mask, ':');
		if (colon != nullptr)
			end = static_cast<size_t>(colon - mask) + 1;
	}
	return end;
}

// The error number of a system error, or otherwise when it is none that
// has one.
static int
errno_of(DWORD error, int otherwise)
{
	switch (error) {
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
		return EACCES;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
		return ENOENT;
	case ERROR_DIRECTORY:
		return ENOTDIR;
	case ERROR_FILENAME_EXCED_RANGE:
		return ENAMETOOLONG;
	default:
		return otherwise;
	}
}

// The attributes of what path names; a folder path may end in a
// separator, and "" is the current folder.
static DWORD
attributes_of(const std::string &path)
{
	std::string p = path.empty() ? "." : path;
	while (p.size() > 1 && is_path_separator(p.back()) &&
	    p[p.size() - 2] != ':')
		p.pop_back();
	if (p.size() == 2 && p[1] == ':')
		p += ".";
	return GetFileAttributesW(wide_text(p).c_str());
}

static bool
ordinary(const WIN32_FIND_DATAW &data)
{
	const DWORD unwanted = FILE_ATTRIBUTE_DIRECTORY |
	    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
	    FILE_ATTRIBUTE_DEVICE;
	return (data.dwFileAttributes & unwanted) == 0;
}

static bool
visible_folder(const WIN32_FIND_DATAW &data)
{
	const DWORD unwanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
	return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
	    !(data.dwFileAttributes & unwanted) &&
	    std::wcscmp(data.cFileName, L".") != 0 &&
	    std::wcscmp(data.cFileName, L"..") != 0;
}

// Adds what a search for pattern finds: the ordinary files to the files,
// or, for the folders, the folders and the ordinary files that may be
// disk images.  0, or the system's error when the search failed before
// its end.
static DWORD
collect(Folder &folder, const std::string &pattern, bool files)
{
	WIN32_FIND_DATAW data;
	HANDLE find = FindFirstFileW(wide_text(pattern).c_str(), &data);
	if (find == INVALID_HANDLE_VALUE) {
		DWORD error = GetLastError();
		return error == ERROR_FILE_NOT_FOUND ? 0 : error;
	}
	DWORD error = 0;
	for (;;) {
		bool ok = true;
		if (files && ordinary(data))
			ok = folder_add(folder, folder.files,
			    utf8_text(data.cFileName).c_str(), true);
		else if (!files && (visible_folder(data) || ordinary(data)))
			ok = folder_add(folder, folder.folders,
			    utf8_text(data.cFileName).c_str(),
			    visible_folder(data), !visible_folder(data));
		if (!ok)
			break;
		if (!FindNextFileW(find, &data)) {
			error = GetLastError();
			if (error == ERROR_NO_MORE_FILES)
				error = 0;
			break;
		}
	}
	FindClose(find);
	return error;
}

bool
folder_open(Folder &folder, const std::string &path, bool want_files,
    bool want_folders, int &error)
{
	folder_clear(folder, path);
	DWORD attributes = attributes_of(path);
	if (attributes == INVALID_FILE_ATTRIBUTES) {
		error = errno_of(GetLastError(), ENOENT);
		return false;
	}
	if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
		error = ENOTDIR;
		return false;
	}
	// A folder read only in part is not taken for all of it.
	DWORD failed = want_files ? collect(folder, path + "*", true) : 0;
	if (failed == 0 && want_folders)
		failed = collect(folder, path + "*", false);
	if (failed != 0) {
		folder_clear(folder, path);
		error = errno_of(failed, EIO);
		return false;
	}
	folder_sort(folder);
	return true;
}

void
folder_close(Folder &folder)
{
	folder.handle = nullptr;
}

bool
folder_file(Folder &, const FolderEntry &, int64_t &size)
{
	size = -1;
	return true;
}

int64_t
folder_file_size(Folder &folder, const FolderEntry &entry)
{
	return path_file_size(folder.path + folder_name(folder, entry));
}

int64_t
path_file_size(const std::string &path)
{
	WIN32_FILE_ATTRIBUTE_DATA data;
	if (!GetFileAttributesExW(wide_text(path).c_str(), GetFileExInfoStandard,
	    &data))
		return -1;
	return static_cast<int64_t>(
	    static_cast<uint64_t>(data.nFileSizeHigh) << 32 |
	    data.nFileSizeLow);
}

// A folder's identity: its volume's serial number and its file index.
static bool
identity_of(const std::string &path, FolderId &id)
{
	id = {0, 0};
	HANDLE h = CreateFileW(wide_text(path.empty() ? "." : path).c_str(), 0,
	    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	bool ok = GetFileInformationByHandle(h, &info) != 0;
	CloseHandle(h);
	if (ok)
		id = {info.dwVolumeSerialNumber + 1,
		    static_cast<uint64_t>(info.nFileIndexHigh) << 32 |
		    info.nFileIndexLow};
	return ok;
}

FolderEntryType
folder_entry_type(Folder &folder, const FolderEntry &entry, FolderId &id,
    int64_t &size)
{
	id = {0, 0};
	size = -1;
	if (!entry.known)
		return FolderEntryType::File;
	identity_of(folder.path + folder_name(folder, entry), id);
	return FolderEntryType::Folder;
}

bool
folder_id(const std::string &path, FolderId &id)
{
	if (path_type(path) != FolderEntryType::Folder)
		return false;
	identity_of(path, id);
	return true;
}

FolderEntryType
path_type(const std::string &path)
{
	DWORD attributes = attributes_of(path);
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return FolderEntryType::None;
	return attributes & FILE_ATTRIBUTE_DIRECTORY ? FolderEntryType::Folder :
	    FolderEntryType::File;
}

bool
path_is_device(const std::string &)
{
	return false;
}

int
path_lookup_error(const std::string &path)
{
	return attributes_of(path) != INVALID_FILE_ATTRIBUTES ? 0 : ENOENT;
}
