/*
 * The FAT12 and FAT16 file systems of floppy-disk images and small
 * volumes, read-only: the boot sector's geometry, the first FAT, the
 * directories and where each file's bytes lie in the image.
 *
 * The image is outside input.  A boot sector with impossible values is
 * no FAT volume; cluster chains are followed only as far as they stay in
 * the volume and never through a cluster twice, so a damaged FAT gives a
 * short file, never a loop, and no value makes memory grow past what the
 * volume's size allows.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.h"

struct FatVolume {
	FileHandle image;
	uint32_t cluster_size;  // bytes
	int64_t root_at;        // the root directory's offset in the image
	uint32_t root_entries;
	int64_t data_at;        // where cluster 2 starts
	uint32_t last_cluster;  // the highest cluster number the FAT can name
	bool fat16;
	// The first FAT, as far as it is used: in the head where the head
	// holds it, else read into fat_bytes.
	const unsigned char *fat;
	size_t fat_length;
	std::vector<unsigned char> fat_bytes;
	// The image's first bytes, read once.
	std::unique_ptr<unsigned char[]> head;
	size_t head_length = 0;
	// The clusters a chain has taken, marked with its number.
	mutable std::vector<uint8_t> marks;
	mutable uint8_t chains = 0;
};

// Reads the boot sector and the FAT of the image, an open file of
// image_size bytes (-1 when not known: then the reads show how far it
// goes); false when it holds no FAT12 or FAT16 volume, or its FAT or root
// directory lie beyond the image, with why set to the reason.
bool fat_open(FatVolume &volume, FileHandle image, int64_t image_size,
    const char **why = nullptr);

// An entry of a directory as a PC shows it.
struct FatEntry {
	uint32_t name;  // where its name starts in the directory's names
	uint32_t short_name;  // and its 8.3 name (the same where it has no
	                      // long name)
	bool folder;
	uint32_t cluster;  // the first; 0 for an empty file or the root
	uint32_t size;
};

// The visible entries of one directory, files and folders each in byte
// order of their names.
struct FatDirectory {
	std::vector<char> names;  // zero-ended, one after the other
	std::vector<FatEntry> files;
	std::vector<FatEntry> folders;
};

// Reads the directory that starts at cluster (0 for the root).  Deleted
// entries, volume labels, hidden and system entries, "." and ".." are
// passed over.  A name is the long name where a valid long-name chain
// stands before the entry, else the 8.3 name.
void fat_read_directory(const FatVolume &volume, uint32_t cluster,
    FatDirectory &directory);

const char *fat_name(const FatDirectory &directory, const FatEntry &entry);

// Whether name is the entry's name as shown or its 8.3 name, ignoring
// case, as a PC finds an entry by name.
bool fat_entry_named(const FatDirectory &directory, const FatEntry &entry,
    const char *name);

// Where the bytes of a file lie in the image: as far as its size, its
// chain and the image go.
void fat_extents(const FatVolume &volume, const FatEntry &entry,
    Extents &extents);
