/*
 * The fixture writer's sticks: banked sticks as the stock firmware of
 * the floppy emulators writes them, disks with MBR and GPT tables, and
 * HFE track images of floppies, MFM-encoded by its own encoder.
 *
 * Each builder gives a well-formed stick or file; tests that need a
 * damaged one change its bytes afterwards, at the places the builders'
 * parameters fix.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture.h"

// Banked sticks.  A bank's bytes stand at number x stride; the rest is
// zeros, left as holes where the file system has them, inside banks too.
struct StickBank {
	int number;
	Bytes bytes;  // a volume, or junk
};

// The stick's size: size, or else up to the end of its last bank's stride.
void write_banked_stick(const std::string &path,
    const std::vector<StickBank> &banks, int64_t stride, int64_t size = 0);

// Partition tables, in 512-byte sectors.  Sets entry slot (0-3) of the
// table in the record at sector lba, and the record's signature.
void put_mbr_entry(Bytes &disk, uint64_t lba, int slot, uint8_t type,
    uint32_t first, uint32_t count);

struct TablePartition {
	uint32_t first, count;  // sectors
	uint8_t type = 0x01;
};

// An extended partition of type in slot of the MBR, of sectors first to
// first + count - 1, holding the logical partitions, each with its record
// in the sector before it; the records link to each other as type 0x05.
void put_extended(Bytes &disk, int slot, uint32_t first, uint32_t count,
    const std::vector<TablePartition> &logical, uint8_t type = 0x05);

struct GptPartition {
	uint64_t first, last;  // sectors, both in the partition
	unsigned char type[16];
};

// A GPT type GUID that is no other: its first byte is tag.
GptPartition gpt_partition(uint64_t first, uint64_t last,
    unsigned char tag = 1);

// A protective MBR, the header at sector 1 and its entries (entries of
// them, 128 bytes each, from sector 2), and, where backup, the same at
// the disk's end.  Both CRCs fit.
void put_gpt(Bytes &disk, const std::vector<GptPartition> &partitions,
    uint32_t entries = 128, bool backup = true);

// Sets the CRC of the GPT header at sector lba again, after its fields
// were changed.
void reseal_gpt_header(Bytes &disk, uint64_t lba);

// Copies bytes into disk at offset at.
void put_bytes(Bytes &disk, size_t at, const Bytes &bytes);

// HFE track images.
struct FloppyShape {
	int cylinders, heads, sectors;
	uint16_t bit_rate;  // kbit/s
};

FloppyShape shape_720k();
FloppyShape shape_1440k();

// A sector as it is written on a track: its ID, the data mark and data,
// and CRCs that fit unless said otherwise.
struct MfmSector {
	uint8_t c, h, r, n = 2;
	Bytes data;
	uint8_t mark = 0xFB;
	bool bad_id_crc = false, bad_data_crc = false;
};

// The sectors of a track of image in order: cylinder c, head h.
std::vector<MfmSector> floppy_track(const Bytes &image,
    const FloppyShape &shape, int c, int h);

// One side of a track as HFE keeps it: IBM MFM cells, an index mark,
// the sectors with their gaps, filled with gap bytes to one turn at the
// shape's bit rate and 300 rpm; the first cell in the lowest bit.
Bytes mfm_track(const std::vector<MfmSector> &sectors,
    const FloppyShape &shape);

// A v3 skip put in a side's stream where its cell stands: F3 with the
// count, then a byte whose first count cells are set, the skipped ones,
// and whose other cells are the side's from that cell on.  The cell must
// start a byte of the stream: the stream's bytes after the opcodes of
// the first gap start at cell 69 + 8k, and after a skip at its cell +
// 8 - count.
struct V3Skip {
	size_t cell;
	int count;  // 1 to 7
};

// An HFE file of the sides' tracks (cylinder x heads + head).  v3 puts
// opcodes in each track's first gap: an index, a bit rate, a no-op, a
// random byte and a skip of three cells at cell 64; and the skips, in
// the order of their cells, of the sides that skips names.
Bytes hfe_file(const std::vector<Bytes> &sides, const FloppyShape &shape,
    bool v3 = false,
    const std::map<size_t, std::vector<V3Skip>> &skips = {});

// The HFE file of a floppy image of that shape.
Bytes hfe_from_image(const Bytes &image, const FloppyShape &shape,
    bool v3 = false);

// Where the track table's entry of cylinder c lies in an hfe_file.
size_t hfe_table_entry(int c);

// Swaps the blocks of cylinders a and b, tracks of the same length, in
// an hfe_file, and their table entries with them: the same tracks, the
// later one first in the file.
void swap_hfe_tracks(Bytes &file, int a, int b);

// The HFE file of a 1.44 MB image with a data CRC that does not fit on
// the sector at lba.
Bytes hfe_with_bad_lba(const Bytes &image, size_t lba);

// The HFE file of a 1.44 MB image with one sector more on cylinder 0,
// head 0: ID 0/0/19, outside the tracks' geometry of 18.
Bytes hfe_with_stray_sector(const Bytes &image);
