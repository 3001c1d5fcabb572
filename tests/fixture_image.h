/*
 * The fixture writer's disk images: FAT12 and FAT16 volumes, as the
 * keyboards' floppy disks and the images on floppy emulators hold them,
 * and FAT32 volumes as a PC formats a stick, built in code.  Names that are no plain upper-case 8.3 name get a
 * long-name chain, as a PC writes them; an 8.3 name whose base or
 * extension is lower-case throughout gets that part's lower-case flag
 * instead.  A file takes the lowest free clusters, as DOS gives them, or
 * the clusters its entry names: a file in pieces, or at the volume's end.
 *
 * Tests that need a damaged image change its bytes afterwards, at the
 * places that image_layout and the clusters out-parameter tell.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture.h"

struct ImageEntry {
	std::string name;
	Bytes data;                        // a file's bytes
	std::vector<ImageEntry> children;  // a folder's entries
	bool folder = false;
	unsigned char attributes = 0;      // added: hidden 0x02, system 0x04
	bool deleted = false;              // written, then marked deleted
	bool short_only = false;           // name is written as 8.3 only
	// Written with the first cluster of the entry at this path in the
	// image ("SUB/X.PCG"), written before it or being written, and
	// nothing of its own: a cross-link, as a damaged image holds.
	std::string cross_link;
	// Written with a first cluster of its own, holding its data's first
	// cluster, chained on into the clusters of the entry at this path
	// from that entry's second: a cross-link past the first cluster.
	std::string tail_of;
	unsigned char case_flags = 0;      // with short_only: base 0x08, ext 0x10
	// The clusters a file's chain takes, in order, one for each of its
	// clusters; none: the lowest free ones.
	std::vector<uint32_t> clusters;
	// The part of the long name (1 is the one next to the 8.3 entry)
	// written with a wrong checksum; 0: none.
	int damaged_long_part = 0;
};

ImageEntry image_file(const std::string &name, const Bytes &data);
ImageEntry image_folder(const std::string &name,
    const std::vector<ImageEntry> &children);

struct ImageGeometry {
	uint16_t sector_size = 512;
	uint8_t sectors_per_cluster = 1;
	uint16_t reserved_sectors = 1;
	uint8_t fats = 2;
	uint16_t root_entries = 224;
	uint32_t total_sectors = 2880;
	uint16_t sectors_per_fat = 9;
	uint8_t media = 0xF0;
	// FAT32's root, a chain of clusters like a folder's: its first
	// cluster; 0: the lowest free.
	uint32_t root_cluster = 0;
};

ImageGeometry floppy_720k();
ImageGeometry floppy_1440k();
ImageGeometry floppy_2880k();
// A FAT16 volume of about megabytes MB with sector_size-byte sectors.
ImageGeometry fat16_volume(uint32_t megabytes, uint16_t sector_size = 512);
// A volume of exactly this many clusters of one 512-byte sector: FAT12
// below 4085, FAT16 from there.
ImageGeometry volume_of_clusters(uint32_t clusters);
// A FAT32 volume of this many clusters of one 512-byte sector; 65,525 is
// the fewest that FAT32 has.
ImageGeometry fat32_volume(uint32_t clusters = 65525);

struct ImageLayout {
	size_t fat_at, root_at, data_at, cluster_size;
	uint32_t clusters;  // numbered 2 to clusters + 1
	bool fat16;
	bool fat32;  // a volume without a fixed root
};

ImageLayout image_layout(const ImageGeometry &geometry);

// The image, whole.  clusters, when given, receives each entry's first
// cluster by its path in the image ("SUB/X.PCG").
Bytes fat_image(const std::vector<ImageEntry> &root,
    const ImageGeometry &geometry = floppy_1440k(),
    std::map<std::string, uint32_t> *clusters = nullptr);

// Sets the FAT entry of cluster to value, in every FAT of the image; all
// 32 bits of it in FAT32, the four at the top too.
void put_fat_entry(Bytes &image, const ImageGeometry &geometry,
    uint32_t cluster, uint32_t value);

// A hostile image: the directory of the folder CHAIN is one chain through
// every cluster of the volume (as far as a directory may go), and each of
// its entries is a folder that starts one cluster further into that chain
// than the cluster that holds the entry, so that every directory below
// CHAIN is a tail of CHAIN's own.  The files stand in the root beside
// CHAIN, in clusters of their own.  clusters, when given, receives the
// first clusters of CHAIN and of the files, by name.
Bytes chained_folders_image(const ImageGeometry &geometry = floppy_1440k(),
    std::map<std::string, uint32_t> *clusters = nullptr,
    const std::vector<ImageEntry> &files = {});

// n copies of inner named name000 + ending...: the first written whole,
// each other with a first cluster of its own and the first's clusters
// after it (in folder, "SUB/", when they stand in one), so that no two
// start at the same cluster.
std::vector<ImageEntry> tail_linked(const Bytes &inner, int n,
    const std::string &name = "I", const std::string &ending = ".IMG",
    const std::string &folder = "");

// An image of width images I000.IMG..., each of width more, levels deep,
// tail-linked in each image, the innermost holding A.PCG with the one
// name "Once": one of each width to read, the cube of it to open when
// the cross-links go unseen.
Bytes tail_linked_nest(int width, int levels);

// A 1.44 MB image of 24 program sets S10.PCG to S33.PCG, each of one
// name, Set10 to Set33: its root's entries take two sectors.
Bytes root_of_two_sectors();
