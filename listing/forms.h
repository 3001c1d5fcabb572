/*
 * The forms that a run's entries are written in, each an EntrySink: the
 * listing, CSV, JSON Lines, the HTML page and the links (in the listing
 * form, CSV or JSON).  The run chooses one at its start.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/screen_text.h"
#include "files/entry_sink.h"
#include "listing/calls.h"

enum class OutputForm : uint8_t { Listing, Csv, Json, Html };

// What a form is set up with: the run's counts, what the user asked for,
// and where standard output goes.
struct FormSetup {
	RunCounts &counts;
	bool pause;            // -p
	Screen screen;         // where standard output goes
	const char *mask;
	// The patterns the user gave, and the --uses patterns: the entries,
	// or the things of the links, fit one of each (all when there are
	// none).
	int pattern_count;
	const char *const *patterns;
	const std::vector<CallPattern> &uses;
};

// One line an entry, tab-separated under a two-line heading.
std::unique_ptr<EntrySink> listing_form(const FormSetup &setup);
// CSV (RFC 4180) under a header row.
std::unique_ptr<EntrySink> csv_form(const FormSetup &setup);
// JSON Lines, one object an entry.
std::unique_ptr<EntrySink> json_form(const FormSetup &setup);
// One HTML page of every entry (listing/html_form.cc).
std::unique_ptr<EntrySink> html_form(const FormSetup &setup);
// The calls of each place's entries turned round, in form (the listing,
// CSV or JSON).
std::unique_ptr<EntrySink> links_form(OutputForm form,
    const FormSetup &setup);
