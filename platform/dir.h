/*
 * Folders of the file system.  A folder is read once: the names of its
 * files that fit a file part, and the names of its entries that may be
 * folders or disk images, each list in byte order of the names, so that
 * every run and machine walks them in the same order.  Hidden entries are
 * never listed.  Whether a listed entry really is what it may be is asked
 * when its turn comes, after following links.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/folder_names.h"

struct Folder : FolderNames {
	void *handle;  // the platform's open folder
	std::string path;  // as opened, with its separator at the end or empty
};

// Where a folder is on its device, to tell it when a walk comes back to
// it; zero where the platform cannot tell.
struct FolderId {
	uint64_t device, node;
};

// What an entry among the folders turned out to be.
enum class FolderEntryType { None, Folder, File };

// Opens the folder path (its text up to and with its last separator, empty
// for the current folder) and reads, with want_files, its files and,
// with want_folders, its possible folders.  False when the folder cannot
// be read, with the error number in error.
bool folder_open(Folder &folder, const std::string &path,
    bool want_files, bool want_folders, int &error);
void folder_close(Folder &folder);

// Empties the folder's lists for a new listing of path; for the
// platforms' folder code.
void folder_clear(Folder &folder, const std::string &path);

const char *folder_name(const Folder &folder, const FolderEntry &entry);

// Whether a file entry is a regular file after links, with its size in
// bytes when the answer gave it (else -1).
bool folder_file(Folder &folder, const FolderEntry &entry, int64_t &size);

// The size in bytes of a file of the folder, or -1 when it cannot be had.
int64_t folder_file_size(Folder &folder, const FolderEntry &entry);

// What a folder entry is after links: the identity of a folder, the size
// of a file (-1 when not known).
FolderEntryType folder_entry_type(Folder &folder, const FolderEntry &entry,
    FolderId &id, int64_t &size);

// The size in bytes of what path names after links, or -1 when it cannot
// be had: as folder_file_size gives it for a file of a folder.
int64_t path_file_size(const std::string &path);

// The identity of the folder at path, or false when it is none.
bool folder_id(const std::string &path, FolderId &id);

// What path names after links: a folder, a regular file (or, on POSIX,
// a block device, read as one), or nothing.
FolderEntryType path_type(const std::string &path);

// Whether path names a block device after links: a stick itself, read
// as an image.  Never on Windows.
bool path_is_device(const std::string &path);

// The error number of looking path up: 0 when anything at all stands
// there, a device or a dangling link included.
int path_lookup_error(const std::string &path);

// Where the folder part of a mask ends: the path of a file that a plain
// mask names is the mask's first dir_prefix_length bytes and its name.
size_t dir_prefix_length(const char *mask);

bool is_path_separator(char c);

// The separator that joins the names of a path found by a walk.
extern const char path_separator;
