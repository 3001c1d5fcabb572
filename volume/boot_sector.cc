/*
 * The BIOS parameter block check.  Its limits are those of the FAT
 * reader's, so that a volume found here is one the FAT reader opens.
 */
#include "volume/boot_sector.h"

#include "files/keyboard_files.h"

namespace {

constexpr uint32_t fat16_clusters = 65525;  // from here on: FAT32
constexpr uint64_t entry_length = 32;

bool
power_of_two(uint32_t n)
{
	return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

int64_t
fat_boot_sector_volume(const unsigned char *boot)
{
	uint32_t sector = get_word(boot + 11);
	uint32_t per_cluster = boot[13];
	uint32_t reserved = get_word(boot + 14);
	uint32_t fats = boot[16];
	uint32_t root_entries = get_word(boot + 17);
	uint64_t total = get_word(boot + 19);
	if (total == 0)
		total = get_long(boot + 32);
	uint32_t per_fat = get_word(boot + 22);
	if (!power_of_two(sector) || sector < 512 || sector > 4096 ||
	    !power_of_two(per_cluster) || reserved == 0 || fats == 0 ||
	    root_entries == 0 || per_fat == 0)
		return 0;
	uint64_t root_sectors = (root_entries * entry_length + sector - 1) /
	    sector;
	uint64_t data_start = reserved + uint64_t{fats} * per_fat +
	    root_sectors;
	if (total <= data_start)
		return 0;
	uint64_t clusters = (total - data_start) / per_cluster;
	if (clusters == 0 || clusters >= fat16_clusters)
		return 0;
	return static_cast<int64_t>(total * sector);
}
