/*
 * What the bytes of a disk image hold, decided by their first bytes in a
 * fixed order: HFE tracks (decoded, and then looked at again as a
 * floppy's bytes), a GPT, a banked stick, a FAT volume, an MBR.  A banked
 * stick and a partition table are folders of their parts, banks named by
 * the three digits the emulator shows, partitions p1, p2, ... in table
 * order; a part without a FAT volume is passed over.
 */
#pragma once

#include "volume/place.h"

// Makes image ready from image.bytes: fills image.parts, or opens
// image.volume.  False, with the reason in why, when it holds nothing
// that is read; note, where the table was damaged, says so.
bool image_kind_open(Image &image, const char **why, const char **note);
