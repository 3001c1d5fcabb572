/*
 * Run-wide state shared by the scan, the search and the listing: the
 * counters and flags of one run, and the pattern list.
 */
#pragma once

#include <cstdint>
#include <vector>

struct CallPattern;
struct Links;

// The form of the entries on standard output.
enum class OutputForm : uint8_t { Listing, Csv, Json, Html };

struct SearchState {
	uint16_t pause_flag;        // set by -p
	int16_t lines_on_page;      // screen rows since the last page prompt
	bool output_terminal;       // standard output is a terminal
	bool errors_terminal;       // and standard error
	uint32_t matches_reported;  // listing lines printed; 0 means no heading yet
	uint32_t korg_files_found;  // keyboard files recognised
	OutputForm output_form;     // set by --csv, --json and --html
	bool trouble;               // a folder could not be read: status 2
	// --uses: listed entries call a thing that fits one; null for all
	const std::vector<CallPattern> *uses;
	Links *links;               // --links: the entries go to the links
};

extern SearchState search_state;

// The name patterns in command-line order.
struct PatternList {
	int count;
	const char *const *patterns;
};
