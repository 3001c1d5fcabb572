/*
 * The BIOS parameter block of a FAT12 or FAT16 boot sector, checked as
 * the FAT reader checks it: enough to tell a volume from an empty bank or
 * junk without opening it, and to say how many bytes the volume takes.
 */
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t boot_sector_length = 512;

// The bytes the volume of a boot sector takes, or 0 when the 512 bytes
// at boot hold no FAT12 or FAT16 boot sector.
int64_t fat_boot_sector_volume(const unsigned char *boot);
