/*
 * The MBR and GPT readers.  Every offset the table names is checked
 * against the disk before it is read; every loop is bounded by the disk's
 * size or a fixed limit.
 */
#include "volume/partitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "common/bytes.h"
#include "volume/fat.h"
#include "volume/kinds.h"
#include "volume/parts.h"

namespace {

constexpr size_t mbr_entries_at = 446;
constexpr size_t mbr_entry_length = 16;
constexpr uint8_t type_protective = 0xEE;
// More extended records than this in one chain are none a tool writes.
constexpr int logical_limit = 1024;

constexpr size_t gpt_header_least = 92;
// A GPT's entries beyond this many bytes are no table any tool writes;
// 100,000 entries of 128 bytes are 12.8 MB.
constexpr uint64_t gpt_entries_limit = 32 << 20;
constexpr size_t gpt_piece = 65536;

uint64_t
get_quad(const unsigned char *p)
{
	return get_long(p) | uint64_t{get_long(p + 4)} << 32;
}

uint32_t
crc32_update(uint32_t crc, const unsigned char *bytes, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		crc ^= bytes[i];
		for (int k = 0; k < 8; k++)
			crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
	}
	return crc;
}

bool
mbr_signed(const unsigned char *sector)
{
	return sector[510] == 0x55 && sector[511] == 0xAA;
}

bool
extended_type(uint8_t type)
{
	return type == 0x05 || type == 0x0F || type == 0x85;
}

// The partitions as they are found, with the checks that keep them
// inside the disk and apart from each other.
struct Found {
	const Source &disk;
	PartitionTable &table;
	std::map<int64_t, int64_t> taken;  // start to end of each kept one

	// Keeps the partition numbered number, of sectors first to first +
	// count - 1, unless it starts outside the disk or overlaps one kept
	// before it.
	void
	add(uint32_t number, uint64_t first, uint64_t count, uint8_t mbr_type,
	    const unsigned char *gpt_type)
	{
		uint64_t sectors = static_cast<uint64_t>(disk.size) / disk_sector;
		if (first == 0 || count == 0 || first >= sectors ||
		    count > (uint64_t{1} << 48)) {
			table.damaged = true;
			return;
		}
		Partition p{};
		p.number = number;
		p.at = static_cast<int64_t>(first) * disk_sector;
		p.length = static_cast<int64_t>(count) * disk_sector;
		if (p.length > disk.size - p.at) {
			p.length = disk.size - p.at;
			p.cut = true;
			table.damaged = true;
		}
		int64_t end = p.at + p.length;
		auto next = taken.lower_bound(p.at);
		if ((next != taken.end() && next->first < end) ||
		    (next != taken.begin() && std::prev(next)->second > p.at)) {
			table.damaged = true;
			return;
		}
		taken.emplace(p.at, end);
		p.mbr_type = mbr_type;
		if (gpt_type != nullptr)
			std::memcpy(p.gpt_type, gpt_type, sizeof p.gpt_type);
		table.partitions.push_back(p);
	}
};

struct Logical {
	uint32_t number;
	uint64_t first, count;
	uint8_t type;
};

constexpr uint32_t first_logical_number = 5;

// The logical partitions of the extended partition of sectors start to
// start + count - 1: a chain of records, each naming one partition
// (relative to itself) and the next record (relative to start).  As
// Linux does, a number is given to each record's partition that has
// sectors and is not itself extended.
void
read_logical(Found &found, uint64_t start, uint64_t count,
    std::vector<Logical> &logical)
{
	std::set<uint64_t> seen;
	uint64_t record = start;
	uint32_t number = first_logical_number;
	for (int n = 0;; n++) {
		unsigned char sector[disk_sector];
		if (n == logical_limit || record < start ||
		    record - start >= count || !seen.insert(record).second ||
		    !source_read_all(found.disk, static_cast<int64_t>(record) *
		    disk_sector, sector, sizeof sector) || !mbr_signed(sector)) {
			found.table.damaged = true;
			return;
		}
		const unsigned char *e = sector + mbr_entries_at;
		if (e[4] != 0) {
			uint32_t sectors = get_long(e + 12);
			logical.push_back({number, record + get_long(e + 8),
			    sectors, e[4]});
			if (sectors != 0 && !extended_type(e[4]))
				number++;
		}
		const unsigned char *link = e + mbr_entry_length;
		if (link[4] == 0)
			return;
		record = start + get_long(link + 8);
	}
}

// Reads the total bytes at at in pieces of whole entries of entry_size,
// handing each to take; false when the disk does not hold them all.
template <typename Take>
bool
read_pieces(const Source &disk, int64_t at, uint64_t total,
    uint64_t entry_size, Take take)
{
	std::vector<unsigned char> piece(gpt_piece);
	size_t per_piece = static_cast<size_t>(gpt_piece / entry_size *
	    entry_size);
	for (uint64_t done = 0; done < total; done += per_piece) {
		size_t n = static_cast<size_t>(std::min<uint64_t>(per_piece,
		    total - done));
		if (!source_read_all(disk, at + static_cast<int64_t>(done),
		    piece.data(), n))
			return false;
		take(piece.data(), n);
	}
	return true;
}

// A GPT header at sector lba and its entries, both of whose CRCs fit;
// the partitions it names are added to found.
bool
read_gpt(Found &found, uint64_t lba)
{
	const Source &disk = found.disk;
	unsigned char h[disk_sector];
	if (!source_read_all(disk, static_cast<int64_t>(lba) * disk_sector, h,
	    sizeof h) || std::memcmp(h, "EFI PART", 8) != 0)
		return false;
	uint32_t header_size = get_long(h + 12);
	uint32_t header_crc = get_long(h + 16);
	if (header_size < gpt_header_least || header_size > sizeof h ||
	    get_quad(h + 24) != lba)
		return false;
	std::memset(h + 16, 0, 4);
	if ((crc32_update(0xFFFFFFFF, h, header_size) ^ 0xFFFFFFFF) !=
	    header_crc)
		return false;
	uint64_t entries_lba = get_quad(h + 72);
	uint64_t count = get_long(h + 80);
	uint64_t entry_size = get_long(h + 84);
	uint32_t entries_crc = get_long(h + 88);
	uint64_t sectors = static_cast<uint64_t>(disk.size) / disk_sector;
	uint64_t total = count * entry_size;
	if (entry_size < 128 || entry_size % 8 != 0 || entry_size > gpt_piece ||
	    total > gpt_entries_limit || entries_lba == 0 ||
	    entries_lba >= sectors ||
	    total > (sectors - entries_lba) * disk_sector)
		return false;
	// The CRC first, then the entries again: a table whose CRC does not
	// fit adds nothing.
	int64_t at = static_cast<int64_t>(entries_lba) * disk_sector;
	uint32_t crc = 0xFFFFFFFF;
	if (!read_pieces(disk, at, total, entry_size,
	    [&crc](const unsigned char *piece, size_t n) {
		crc = crc32_update(crc, piece, n);
	    }) || (crc ^ 0xFFFFFFFF) != entries_crc)
		return false;
	static const unsigned char unused[16] = {};
	uint32_t index = 0;
	return read_pieces(disk, at, total, entry_size,
	    [&found, &index, entry_size](const unsigned char *piece,
	    size_t n) {
		for (size_t e = 0; e < n; e += entry_size) {
			const unsigned char *entry = piece + e;
			index++;
			if (std::memcmp(entry, unused, 16) == 0)
				continue;
			uint64_t first = get_quad(entry + 32);
			uint64_t last = get_quad(entry + 40);
			found.add(index, first, last >= first ?
			    last - first + 1 : 0, 0, entry);
		}
	    });
}

}  // namespace

bool
partitions_probe(const unsigned char *head, size_t n)
{
	if (n < disk_sector || !mbr_signed(head))
		return false;
	bool used = false;
	for (size_t i = 0; i < 4; i++) {
		const unsigned char *e = head + mbr_entries_at +
		    i * mbr_entry_length;
		if ((e[0] & 0x7F) != 0)
			return false;
		used = used || (e[4] != 0 && get_long(e + 8) != 0);
	}
	return used;
}

bool
partitions_read(const Source &disk, PartitionTable &table)
{
	table = PartitionTable{};
	unsigned char mbr[disk_sector];
	if (disk.size < 0 || !source_read_all(disk, 0, mbr, sizeof mbr) ||
	    !partitions_probe(mbr, sizeof mbr))
		return false;
	Found found{disk, table, {}};
	const unsigned char *entries = mbr + mbr_entries_at;
	for (size_t i = 0; i < 4; i++)
		if (entries[i * mbr_entry_length + 4] == type_protective) {
			table.scheme = PartitionScheme::gpt;
			uint64_t last = static_cast<uint64_t>(disk.size) /
			    disk_sector - 1;
			if (read_gpt(found, 1))
				return true;
			// The backup is read afresh, whatever the first added.
			table.partitions.clear();
			found.taken.clear();
			table.damaged = true;
			if (!read_gpt(found, last)) {
				table.partitions.clear();
				table.damaged = true;
			}
			return true;
		}
	table.scheme = PartitionScheme::mbr;
	std::vector<Logical> logical;
	for (size_t i = 0; i < 4; i++) {
		const unsigned char *e = entries + i * mbr_entry_length;
		uint8_t type = e[4];
		if (type == 0)
			continue;
		if (extended_type(type))
			read_logical(found, get_long(e + 8), get_long(e + 12),
			    logical);
		else
			found.add(static_cast<uint32_t>(i + 1), get_long(e + 8),
			    get_long(e + 12), type, nullptr);
	}
	for (const Logical &l : logical)
		found.add(l.number, l.first, l.count, l.type, nullptr);
	return true;
}

Source
partition_source(const Source &disk, const Partition &partition)
{
	return source_part(disk, partition.at, partition.length);
}

/*
 * Partition tables as kinds: a folder of the partitions that hold a FAT
 * volume.  A GPT is tried before FAT volumes, by its protective MBR, and
 * an MBR after them.
 */

extern const Kind gpt_kind;
extern const Kind mbr_kind;

namespace {

bool
protective(const unsigned char *mbr)
{
	for (size_t i = 0; i < 4; i++)
		if (mbr[446 + 16 * i + 4] == type_protective)
			return true;
	return false;
}

bool
gpt_bid(const unsigned char *head, size_t n, int64_t)
{
	return partitions_probe(head, n) && protective(head);
}

bool
mbr_bid(const unsigned char *head, size_t n, int64_t)
{
	return partitions_probe(head, n);
}

std::shared_ptr<Volume>
open_table(const Kind &kind, const Source &bytes, const char **note)
{
	PartitionTable table;
	if (!partitions_read(bytes, table))
		return nullptr;
	std::shared_ptr<TableVolume> volume = table_new(kind, bytes);
	for (const Partition &p : table.partitions) {
		unsigned char boot[boot_sector_length];
		if (!source_read_all(bytes, p.at, boot, sizeof boot) ||
		    fat_boot_sector_volume(boot) == 0)
			continue;
		char name[sizeof(TablePart::name)];
		std::snprintf(name, sizeof name, "p%u",
		    static_cast<unsigned>(p.number));
		table_add(*volume, name, p.at, p.length);
	}
	if (table.damaged)
		*note = "damaged partition table, read as far as it goes";
	return volume;
}

std::shared_ptr<Volume>
open_gpt(const Source &bytes, const SourceHead &, const char **,
    const char **note)
{
	return open_table(gpt_kind, bytes, note);
}

std::shared_ptr<Volume>
open_mbr(const Source &bytes, const SourceHead &, const char **,
    const char **note)
{
	return open_table(mbr_kind, bytes, note);
}

}  // namespace

const Kind gpt_kind = table_kind("partition table", gpt_bid, open_gpt);
const Kind mbr_kind = table_kind("partition table", mbr_bid, open_mbr);
