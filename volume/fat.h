/*
 * The FAT12, FAT16 and FAT32 file systems of floppy-disk images, sticks
 * and their partitions, read-only: the boot sector's geometry, the first
 * FAT, the directories and where each file's bytes lie in the image.  The
 * image is a byte source: a file, or a part of one (a bank, a partition,
 * a file of another image, a decoded track image).
 *
 * The image is outside input.  A boot sector with impossible values is
 * no FAT volume; cluster chains are followed only as far as they stay in
 * the volume and never through a cluster twice, so a damaged FAT gives a
 * short file, never a loop.
 *
 * What an image costs is bounded by its size, whatever its bytes say.  A
 * cluster belongs to the first directory read through it: another
 * directory's chain ends where it runs into that cluster (a cross-link,
 * as fsck.fat calls it), so the directories of a volume never share a
 * byte.  Reading each directory once therefore reads at most the image's
 * size as directory (directory_bytes counts it), and a walk that reads
 * each directory at most k times reads at most k times that.  A volume
 * holds up to 64 KiB of the image's head, its FAT and five bytes a cluster;
 * reading a directory of n bytes holds n more while it is parsed, and the
 * FatDirectory at most 4n, so the directories a walk holds on its way
 * down, all different ones, hold at most four times the image's size.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source.h"

constexpr size_t boot_sector_length = 512;

// The bytes the volume of a boot sector takes, or 0 when the 512 bytes
// at boot hold no FAT volume that fat_open would take.
int64_t fat_boot_sector_volume(const unsigned char *boot);

struct FatVolume {
	Source image;
	uint32_t cluster_size;  // bytes
	int64_t root_at;        // the root directory's offset in the image
	uint32_t root_entries;
	int64_t data_at;        // where cluster 2 starts
	uint32_t last_cluster;  // the highest cluster number the FAT can name
	int bits;               // of a FAT entry: 12, 16 or 32
	uint32_t root_cluster;  // FAT32's root; 0 where the root is fixed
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
	// For each cluster, the first cluster of the directory that claimed
	// it, or 0.
	mutable std::vector<uint32_t> claims;
	// The bytes read as directory since the volume was opened.
	mutable uint64_t directory_bytes = 0;
};

// Reads the boot sector and the FAT of the image, a source whose size may
// be -1 (not known: then the reads show how far it goes); false when it
// holds no FAT volume, or its FAT or root directory lie beyond the image,
// or its root directory's entries do not fill whole sectors.  why, when
// given, receives the reason for false: "no FAT12 or FAT16 volume", or
// "its root directory does not fill whole sectors".  head, when it holds
// bytes, is the image's first bytes as read already: they are not read
// again.
bool fat_open(FatVolume &volume, const Source &image,
    const char **why = nullptr, const SourceHead &head = {});

// An entry of a directory as a PC shows it.
struct FatEntry {
	uint32_t name;  // where its name starts in the directory's names
	uint32_t short_name;  // and its 8.3 name: name when it has no other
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

// Reads the directory that starts at cluster (0 for the root), as far as
// its chain runs through clusters no other directory has claimed; it
// claims the ones it reads.  Deleted entries, volume labels, hidden and
// system entries, "." and ".." are passed over.  A name is the long name where a valid long-name chain
// stands before the entry, else the 8.3 name: its bytes from 0x80 up read
// in code page 437, the PC's, and its lower-case flags applied to every
// letter that has a case (CAF\x90 is CAFÉ, or café).  Names are UTF-8.
void fat_read_directory(const FatVolume &volume, uint32_t cluster,
    FatDirectory &directory);

const char *fat_name(const FatDirectory &directory, const FatEntry &entry);

// Whether name, in UTF-8, names the entry: its name or its 8.3 name,
// ignoring case as a PC does, for ASCII and the letters of code page 437
// (café.arr names CAFÉ.ARR; SONGFO~1 a folder named Song Folder).
bool fat_entry_named(const FatDirectory &directory, const FatEntry &entry,
    const char *name);

// Where the bytes of a file lie in the image: as far as its size, its
// chain and the image go.
void fat_extents(const FatVolume &volume, const FatEntry &entry,
    Extents &extents);
