/*
 * Fuzzes the whole path for one file: the input is written as a keyboard
 * file of each kind in turn, and scanned, loaded, searched and listed
 * (into /dev/null) with a few patterns; then every detail builder reads
 * it for every entry index.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/state.h"
#include "files/scan.h"
#include "fuzz/fuzz_input.h"
#include "listing/details.h"

static std::string directory;

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	directory = fuzz_folder();
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const char *const extensions[] = {"PCG", "STY", "ARR", "BSQ",
		"SNG"};
	static const char *const patterns[] = {"*", "A?", "#", "**", ""};
	for (const char *extension : extensions) {
		std::string path = directory + "/F." + extension;
		write_input(path, data, size);
		search_state = SearchState{};
		std::string mask = directory + "/*." + extension;
		scan_files(mask.c_str(), 5, patterns);
		unlink(path.c_str());
	}
	std::string path = directory + "/D";
	write_input(path, data, size);
	EntryDetail detail;
	for (int index = 0; index < 12; index++) {
		style_detail(path.c_str(), index, detail);
		arrangement_detail(path.c_str(), index, detail);
		backing_sequence_detail(path.c_str(), index, detail);
		song_detail(path.c_str(), index, detail);
	}
	style_detail(path.c_str(), 399, detail);
	arrangement_detail(path.c_str(), 399, detail);
	return 0;
}
