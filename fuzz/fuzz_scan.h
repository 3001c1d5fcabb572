/*
 * What the fuzzers that scan share: a scan as a run makes it, into the
 * listing (with --uses patterns when given), or into the links when
 * links_patterns is above 0, the first that many patterns choosing their
 * things.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/scan.h"
#include "listing/forms.h"

inline void
scan_listed(const std::string &mask, int count, const char *const *patterns,
    ScanWork *work = nullptr, const std::vector<CallPattern> &uses = {},
    int links_patterns = 0)
{
	RunCounts counts;
	FormSetup setup{counts, false, Screen::None, mask.c_str(),
	    links_patterns, patterns, uses};
	std::unique_ptr<EntrySink> sink = links_patterns > 0 ?
	    links_form(OutputForm::Listing, setup) : listing_form(setup);
	WalkReport report{*sink, counts};
	sink->begin();
	scan_files(mask.c_str(), count, patterns, report, work);
	sink->end();
}
