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
#include "listing/details.h"

static std::string directory;

static void
write_input(const std::string &path, const uint8_t *data, size_t size)
{
	FILE *f = std::fopen(path.c_str(), "wb");
	if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) !=
	    size) || std::fclose(f) != 0)
		std::abort();
}

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
	std::string pattern = std::string(base) + "/nomsek-fuzz.XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr)
		std::abort();
	directory = pattern;
	if (std::freopen("/dev/null", "w", stdout) == nullptr)
		std::abort();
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
