// Fuzzes disk images: the input is written as an image, every folder of
// it is walked and every file read through its FAT, twice, within the
// bound on directory bytes that fat.h states; then the scan walks
// it as the mask "*.IMG/**/*.*" does, as whatever kind its first bytes
// make it (HFE tracks, a partition table, a banked stick, a FAT volume
// holding images), listing into /dev/null, with the
// detail of every hit read through the image, and reading no more
// directories than the image holds entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_scan.h"
#include "files/scan.h"
#include "fuzz/fuzz_input.h"
#include "platform/file.h"
#include "volume/fat.h"

static std::string directory;

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	directory = fuzz_folder();
	return 0;
}

// Reads every file of the directory at cluster and walks its folders,
// depth first, as deep as a walk goes, each directory once.
static void
read_all(const FatVolume &volume, uint32_t cluster, int depth,
    std::set<uint32_t> &seen)
{
	if (!seen.insert(cluster).second)
		return;
	FatDirectory d;
	uint64_t before = volume.directory_bytes;
	fat_read_directory(volume, cluster, d);
	// A directory of n bytes is held in at most 4n, as fat.h says.
	uint64_t held = d.names.capacity() + (d.files.capacity() +
	    d.folders.capacity()) * sizeof(FatEntry);
	if (held > 4 * (volume.directory_bytes - before))
		std::abort();
	static unsigned char buffer[65536];
	for (const FatEntry &e : d.files) {
		Extents extents;
		fat_extents(volume, e, extents);
		for (const Extent &run : extents.runs)
			for (int64_t at = 0; at < run.length;
			    at += sizeof buffer)
				source_read(volume.image, run.at + at, buffer,
				    sizeof buffer);
	}
	if (depth < 64)
		for (const FatEntry &e : d.folders)
			read_all(volume, e.cluster, depth + 1, seen);
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string path = directory + "/F.IMG";
	write_input(path, data, size);
	FileHandle file = file_open_read(path.c_str());
	if (file == no_file)
		std::abort();
	FatVolume volume;
	int64_t image_size = file_size(file);
	if (fat_open(volume, file_source(&file, image_size))) {
		// Each directory read once reads at most the image's size as
		// directory, whatever the entries and the FAT say; read again,
		// as for another part of a mask, at most that much more.
		std::set<uint32_t> seen;
		read_all(volume, 0, 0, seen);
		if (volume.directory_bytes > static_cast<uint64_t>(image_size))
			std::abort();
		seen.clear();
		read_all(volume, 0, 0, seen);
		if (volume.directory_bytes > 2 * static_cast<uint64_t>(image_size))
			std::abort();
	}
	file_close(file);

	static const char *const patterns[] = {"*", "A?", "#"};
	std::string mask = directory + "/*.IMG/**/*.*";
	ScanWork work{};
	scan_listed(mask, 3, patterns, &work);
	// The walk reads the folder, the root and, at most once each, the
	// directories that entries inside the image name: never more than
	// the image has entries.
	if (work.folders_read > 2 + size / 32)
		std::abort();
	scan_listed(path, 1, patterns);
	unlink(path.c_str());
	return 0;
}
