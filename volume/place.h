/*
 * Places a walk stands in: folders of the file system and directories
 * inside disk images, behind one interface.  A place is read once when it
 * is opened: its files that fit a file part and, when wanted, the entries
 * that may be folders, each list in byte order of the names.  An entry
 * among the folders is entered as a place of its own when it is a folder,
 * or a file with a disk image's name (.IMG, .IMA) that holds a FAT12 or
 * FAT16 volume.  Images are opened read-only and read through their FAT.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dir.h"
#include "platform/stream.h"
#include "volume/fat.h"

// An open disk image, shared by the places inside it.
struct Image {
	FatVolume volume;
	uint64_t serial;  // which image of the run this is, counted from 1
	~Image();
};

struct Place {
	std::string path;  // where its entries' paths begin
	bool in_image = false;
	Folder folder{};                  // a folder of the file system
	std::shared_ptr<Image> image;     // or a directory of an image,
	uint32_t cluster = 0;             // starting at this cluster
	FatDirectory directory;           // all of its entries
	std::vector<FatEntry> files;      // those that fit the file part
	FolderId id{};                    // to see a walk come back to it
};

// What a place's file is, once asked.
struct PlaceFile {
	const char *name;
	int64_t size;  // -1 when not known yet
};

// Opens the folder at path (as for folder_open).  False, with the error
// number, when it cannot be read.
bool place_open(Place &place, const std::string &path, const char *file_part,
    bool want_folders, int &error);
void place_close(Place &place);

size_t place_file_count(const Place &place);
size_t place_folder_count(const Place &place);
const char *place_folder_name(const Place &place, size_t i);

// File i of the place; false when it is no regular file after all.
bool place_file(Place &place, size_t i, PlaceFile &file);

// File i's size in bytes when the listing did not give it, or -1.
int64_t place_file_size(Place &place, size_t i);

// Makes streams opened on path read file i where it lies in an image;
// for a file of a folder, nothing is needed.
void place_bind_file(Place &place, size_t i, const std::string &path);

enum class Entered { No, Yes, Unreadable };

// Enters entry i among the place's folders as child, whose path is
// child_path.  No when it is neither a folder nor a disk image, and
// Unreadable, with the error number, when it is one but cannot be read.
Entered place_enter(Place &place, size_t i, Place &child,
    const std::string &child_path, const char *file_part, bool want_folders,
    int &error);

// Enters the folder or disk image called name, found in the place as a
// PC finds it (ignoring case inside an image).  On the file system name
// is looked up as it stands.  The child's path is child_path or, where
// that is null, the place's path, the name as found and a separator.
Entered place_enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const char *file_part, bool want_folders,
    int &error);

// Opens path as a disk image when it names a file with an image's name
// that holds a FAT volume.  No when it does not.  size is the file's, or
// -1 when not known.
Entered place_open_image(Place &place, const std::string &path,
    const std::string &place_path, const char *file_part, int &error,
    int64_t size = -1);

// Whether a name ends in .IMG or .IMA, in any case.
bool image_name(const char *name);
