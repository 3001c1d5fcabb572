/*
 * Fuzzes the whole path for one file: the input is written as a keyboard
 * file of each kind in turn, and scanned, loaded, searched and listed
 * (into /dev/null) with a few patterns, once more choosing entries by
 * their calls, and once more for the links; then every detail builder
 * and the calls read it for every entry index.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "fuzz/fuzz_scan.h"
#include "files/scan.h"
#include "fuzz/fuzz_input.h"
#include "listing/calls.h"
#include "listing/details.h"
#include "listing/labels.h"
#include "listing/records.h"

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
	std::vector<CallPattern> uses(2);
	std::string error;
	parse_call_pattern("p:D*", uses[0], error);
	parse_call_pattern("?1", uses[1], error);
	for (const char *extension : extensions) {
		std::string path = directory + "/F." + extension;
		write_input(path, data, size);
		std::string mask = directory + "/*." + extension;
		scan_listed(mask, 5, patterns);
		scan_listed(mask, 1, patterns, nullptr, uses);
		scan_listed(mask, 1, patterns, nullptr, uses, 2);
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
		for (FileKind kind : {FileKind::Style, FileKind::Arrangement,
		    FileKind::BackingSequence, FileKind::Song}) {
			EntryRecord record;
			read_entry_record(kind, path.c_str(), index, record);
			EntryCalls calls;
			LabelMemory labels;
			entry_calls(record, calls, labels);
		}
	}
	style_detail(path.c_str(), 399, detail);
	arrangement_detail(path.c_str(), 399, detail);
	return 0;
}
