/*
 * Partition tables of sticks and hard-disk images: the MBR (four
 * primary entries, and the logical partitions of an extended one, a chain
 * of extended boot records) and the GPT (a protective MBR, the header and
 * its entries, each checked by its CRC32, the backup at the disk's end
 * where the first is damaged).  The partitions come in table order, the
 * primary ones first, and each is a byte range of the disk with the
 * number Linux gives it: an MBR's primary ones 1-4 by their slot, the
 * logical ones from 5 in the order of their chain; a GPT's by their
 * entry's index from 1.  An unused slot or entry leaves its number unused.
 *
 * The table is outside input.  An entry that starts outside the disk, or
 * overlaps one before it, is passed over; one that runs past the disk's
 * end is cut; a chain of extended records ends where it comes back on
 * itself or leaves the extended partition; a GPT's entries are read only
 * as far as the disk holds them, in pieces, so memory grows only with the
 * partitions found.  Each of these marks the table damaged.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source.h"

constexpr int64_t disk_sector = 512;

enum class PartitionScheme { none, mbr, gpt };

struct Partition {
	int64_t at;      // where it starts in the disk
	int64_t length;  // its bytes, as far as the disk holds them
	uint32_t number;  // as Linux numbers it, from 1
	uint8_t mbr_type;           // the MBR's type byte; 0 in a GPT
	unsigned char gpt_type[16];  // the GPT's type GUID; zero in an MBR
	bool cut;        // the disk ends inside the partition
};

struct PartitionTable {
	PartitionScheme scheme = PartitionScheme::none;
	std::vector<Partition> partitions;
	// Entries were passed over or cut, a chain was broken off, or a GPT
	// was read from its backup or not at all.
	bool damaged = false;
};

// Whether the first sector, head (n bytes), looks like an MBR: its
// signature, flags that are 0x00 or 0x80, and an entry in use.  A FAT
// boot sector may pass too: the FAT probe goes first.
bool partitions_probe(const unsigned char *head, size_t n);

// Reads the disk's table; false when it has no MBR.  A GPT whose header
// and backup are both damaged gives the scheme gpt, damaged, with no
// partitions.
bool partitions_read(const Source &disk, PartitionTable &table);

// The bytes of the partition.
Source partition_source(const Source &disk, const Partition &partition);
