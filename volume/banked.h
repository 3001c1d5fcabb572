/*
 * Banked sticks, as the stock firmware of the common USB floppy
 * emulators writes them: no file system, but a row of up to 1,000 banks
 * at a fixed stride, each a raw floppy volume at its start, numbered 000
 * to 999 as the emulator's display shows them.  A bank without a valid
 * boot sector is empty.
 *
 * The stick is outside input: a bank is only a byte range of it, which
 * the FAT reader then opens like an image; junk between banks is never
 * read, and a last bank that the stick cuts short is marked so.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/source.h"

constexpr int64_t bank_stride_common = 1572864;  // 1,536 KiB
constexpr int64_t bank_stride_other = 1638400;   // 3,200 sectors
constexpr int bank_limit = 1000;

struct Bank {
	int number;      // 0 to 999
	int64_t at;      // where its volume starts in the stick
	int64_t length;  // the volume's bytes, as far as the stick holds them
	bool cut;        // the stick ends inside the volume
};

struct BankedStick {
	int64_t stride;
	std::vector<Bank> banks;  // those that hold a volume, in bank order
};

// Whether a file of size bytes whose first bytes are head (n of them)
// may be a banked stick: a volume that fits in a bank at its start, or
// an empty bank (no volume, no boot signature), and room for another
// bank.  banked_open then looks for that bank.
bool banked_probe(const unsigned char *head, size_t n, int64_t size);

// Whether the source, of known size, is a banked stick: a FAT12 or FAT16
// volume that fits in a bank at its start, and another at a multiple of
// one of the strides, the first such found in the order of the offsets;
// or an empty bank 000 and a volume in bank 001 or 002 at either stride,
// the lower offset deciding.
// Fills stick with the banks that hold a volume.  Reads one boot sector
// a bank, and, for a source that is no stick, at most one for each
// multiple of each stride that it holds.
bool banked_open(const Source &source, BankedStick &stick);

// The bank's name as the emulator shows it: three digits, "042".
void bank_name(int number, char name[4]);

// The bytes of the bank's volume.
Source bank_source(const Source &source, const Bank &bank);
