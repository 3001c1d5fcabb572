// Fuzzes the HFE decoder: the input is the file.  The volume is read as
// a file's bytes are, in pieces from its start and from a sector before
// the middle, each read ending at most where a sector cannot be read;
// then every track is decoded through the damage report over the whole
// volume, and the volume read in pieces, across sectors and tracks, up
// to a megabyte and at its end; a read gives all its bytes, the damaged
// as zeros.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "volume/hfe.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	HfeDisk disk;
	if (!hfe_open(disk, memory_source(data, size)))
		return 0;
	static unsigned char buffer[65536];
	Source file = hfe_file_source(disk);
	for (int64_t from : {int64_t{0}, disk.size / 2 / 512 * 512 - 512}) {
		for (int64_t at = std::max<int64_t>(from, 0); at < file.size &&
		    at < from + (1 << 18);) {
			size_t got = source_read(file, at, buffer, 3000);
			if (got > 3000)
				__builtin_trap();
			if (got == 0)
				at += 512;
			at += static_cast<int64_t>(got);
		}
	}
	std::vector<ByteRange> damaged;
	hfe_damage(disk, 0, disk.size, damaged);
	Source volume = hfe_source(disk);
	for (int64_t at = 0; at < volume.size; at += sizeof buffer - 100) {
		if (at > (1 << 20))
			at = std::max<int64_t>(at, volume.size - 1000);
		size_t want = static_cast<size_t>(std::min<int64_t>(
		    sizeof buffer, volume.size - at));
		if (source_read(volume, at, buffer, sizeof buffer) != want)
			__builtin_trap();
	}
	return 0;
}
