// Fuzzes the partition-table reader: the input is the disk.  Every
// partition found must lie inside it and apart from the others.
#include <algorithm>
#include <cstdint>

#include "volume/partitions.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Source disk = memory_source(data, size);
	PartitionTable table;
	if (!partitions_read(disk, table))
		return 0;
	std::vector<Partition> parts = table.partitions;
	std::sort(parts.begin(), parts.end(), [](const Partition &a,
	    const Partition &b) { return a.at < b.at; });
	for (size_t i = 0; i < parts.size(); i++) {
		const Partition &p = parts[i];
		if (p.at <= 0 || p.length <= 0 || p.at + p.length > disk.size ||
		    (i > 0 && parts[i - 1].at + parts[i - 1].length > p.at))
			__builtin_trap();
		Source s = partition_source(disk, p);
		unsigned char b[512];
		if (source_read(s, s.size - 1, b, 1) != 1)
			__builtin_trap();
		source_read(s, 0, b, sizeof b);
	}
	return 0;
}
