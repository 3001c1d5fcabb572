/*
 * The readers of sticks and track images: an HFE disk decoded whole and
 * one track of it, and the banks of a stick of a thousand found, as a
 * search over them will pay for them before any file is read.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/temp_dir.h"
#include "volume/banked.h"
#include "volume/hfe.h"

namespace {

// A 1.44 MB disk whose sectors all differ, as HFE.
const Bytes &
hfe_disk()
{
	static const Bytes file = [] {
		Bytes image(1474560);
		for (size_t i = 0; i < image.size(); i++)
			image[i] = static_cast<unsigned char>(
			    (i * 2654435761u) >> 13);
		return hfe_from_image(image, shape_1440k());
	}();
	return file;
}

void
hfe_whole_disk(benchmark::State &state)
{
	const Bytes &file = hfe_disk();
	for (auto _ : state) {
		HfeDisk disk;
		hfe_open(disk, memory_source(file.data(), file.size()));
		std::vector<ByteRange> damaged;
		hfe_damage(disk, 0, disk.size, damaged);
		benchmark::DoNotOptimize(damaged.size());
	}
}
BENCHMARK(hfe_whole_disk)->Unit(benchmark::kMillisecond);

// Cylinder 0, which opening decodes for the geometry: a disk's boot
// sector, FAT and root directory.
void
hfe_open_disk(benchmark::State &state)
{
	const Bytes &file = hfe_disk();
	for (auto _ : state) {
		HfeDisk disk;
		benchmark::DoNotOptimize(hfe_open(disk, memory_source(file.data(),
		    file.size())));
	}
}
BENCHMARK(hfe_open_disk)->Unit(benchmark::kMicrosecond);

// A stick of 1,000 banks, every tenth empty, in a sparse file.
void
banked_thousand(benchmark::State &state)
{
	TempDir dir;
	Bytes floppy = fat_image({image_file("A.PCG",
	    program_set_file({"X"}))});
	std::vector<StickBank> banks;
	for (int n = 0; n < bank_limit; n++)
		if (n % 10 != 9)
			banks.push_back({n, floppy});
	write_banked_stick(dir.at("S.IMG"), banks, bank_stride_common);
	FileHandle file = file_open_read(dir.at("S.IMG").c_str());
	Source source = file_source(&file, file_size(file));
	for (auto _ : state) {
		BankedStick stick;
		banked_open(source, stick);
		benchmark::DoNotOptimize(stick.banks.size());
	}
	file_close(file);
}
BENCHMARK(banked_thousand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
