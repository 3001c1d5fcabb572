// Fuzzes the HFE decoder: the input is the file.  Every track is decoded
// once, through the damage report over the whole volume, and the volume
// read in pieces, across sectors and tracks, up to a megabyte and at its
// end; a read gives all its bytes, the damaged as zeros.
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
	std::vector<ByteRange> damaged;
	hfe_damage(disk, 0, disk.size, damaged);
	Source volume = hfe_source(disk);
	static unsigned char buffer[65536];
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
