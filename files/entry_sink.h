/*
 * Where the walk reports: the form that writes a run's entries.  The run
 * begins it before the walk and ends it after; the walk hands it every
 * name the search finds in a file, and says when it leaves a place, whose
 * files are then all searched.  Each form implements it under listing/,
 * and the run chooses one at its start.
 */
#pragma once

#include <cstdint>
#include <string>

#include "files/keyboard_files.h"
#include "platform/stream.h"
#include "search/table_search.h"

// The counts of one run, kept by the walk and the form, for the summary
// and the status.
struct RunCounts {
	uint32_t keyboard_files = 0;  // recognised by the walk
	uint32_t written = 0;  // entries or links written; 0: no heading yet
	bool trouble = false;  // something could not be read: status 2
};

class EntrySink {
public:
	virtual ~EntrySink() = default;
	// Before the walk: the forms that frame their entries begin here.
	virtual void begin() {}
	// A name of file that the search found.
	virtual void entry(FileKind kind, const FileRef &file,
	    const NameHit &hit) = 0;
	// The walk leaves the place whose files' paths begin with path; text
	// is the place as messages name it ("." for the current folder).
	virtual void place_done(const std::string &path,
	    const std::string &text)
	{
		(void)path;
		(void)text;
	}
	// After the walk, or where Esc ends it.  Safe to call more than once.
	virtual void end() {}
};
