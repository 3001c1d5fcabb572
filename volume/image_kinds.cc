/*
 * The kinds of disk image: the probes in their order, and the parts of
 * banked sticks and partition tables.
 */
#include "volume/image_kinds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "volume/banked.h"
#include "volume/partitions.h"

namespace {

constexpr size_t head_length = 4096;
constexpr uint8_t type_protective = 0xEE;  // a GPT's protective MBR

// Looks at the type byte of each of the four MBR entries, bytes 450, 466, 482 and 498 of the head;
// called only once partitions_probe has accepted it.
bool
protective(const unsigned char *mbr)
{
	for (size_t i = 0; i < 4; i++)
		if (mbr[446 + 16 * i + 4] == type_protective)
			return true;
	return false;
}

void
add_part(Image &image, const char *name, int64_t at, int64_t length)
{
	ImagePart part{};
	std::snprintf(part.name, sizeof part.name, "%s", name);
	part.range = {at, length};
	image.parts.push_back(part);
}

// The partitions of the table that hold a FAT volume.
bool
open_partitions(Image &image, const char **note)
{
	PartitionTable table;
	if (!partitions_read(image.bytes, table))
		return false;
	for (size_t k = 0; k < table.partitions.size(); k++) {
		const Partition &p = table.partitions[k];
		unsigned char boot[boot_sector_length];
		if (!source_read_all(image.bytes, p.at, boot, sizeof boot) ||
		    fat_boot_sector_volume(boot) == 0)
			continue;
		char name[sizeof(ImagePart::name)];
		// Numbered by place in the table, not among the parts kept: if the first partition holds
		// no FAT volume, the second is still p2.
		std::snprintf(name, sizeof name, "p%zu", k + 1);
		add_part(image, name, p.at, p.length);
	}
	if (table.damaged)
		*note = "damaged partition table, read as far as it goes";
	// True even when no partition gave a part. False comes only before image.parts is touched, so
	// the caller can go on to another kind.
	return true;
}

bool
open_banks(Image &image)
{
	BankedStick stick;
	if (!banked_open(image.bytes, stick))
		return false;
	for (const Bank &bank : stick.banks) {
		char name[4];
		bank_name(bank.number, name);
		add_part(image, name, bank.at, bank.length);
	}
	return true;
}

}  // namespace

bool
image_kind_open(Image &image, const char **why, const char **note)
{
	unsigned char head[head_length];
	size_t n = source_read(image.bytes, 0, head, sizeof head);
	if (hfe_probe(head, n)) {
		image.hfe = std::make_unique<HfeDisk>();
		if (!hfe_open(*image.hfe, image.bytes)) {
			*why = "no floppy in its HFE tracks";
			return false;
		}
		image.bytes = hfe_source(*image.hfe);
		// The head still holds the HFE header; the probes below must see the decoded floppy's
		// first sectors instead.
		n = source_read(image.bytes, 0, head, sizeof head);
	}
	bool table = partitions_probe(head, n);
	// Only a protective MBR goes first. A FAT boot sector ends in the same 55 AA as an MBR, so a
	// plain table waits until fat_open has failed.
	if (table && protective(head) && open_partitions(image, note))
		return true;
	if (banked_probe(head, n, image.bytes.size) && open_banks(image))
		return true;
	if (fat_open(image.volume, image.bytes, why))
		return true;
	return table && open_partitions(image, note);
}
