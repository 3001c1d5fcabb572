/*
 * Where the walk reports: the form that writes a run's entries.  The run
 * begins it before the walk and ends it after; the walk hands it every
 * name the search finds in a file, and says when it leaves a place, whose
 * files are then all searched.  Each form implements it under listing/,
 * and the run chooses one at its start.
 *
 * A form that shows a place whole (the links, the page) asks for every
 * keyboard file of each place whose files the mask chooses from: the
 * holders and callers of what the chosen files' entries hold or call may
 * lie in any file of the place.  The entries of the files the mask's file
 * part did not choose come marked as such.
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
	// A name of file that the search found; chosen: the mask's file part
	// chose the file, which is then one of those the run counts.
	virtual void entry(FileKind kind, const FileRef &file,
	    const NameHit &hit, bool chosen) = 0;
	// Whether the walk is to hand it the entries of every keyboard file
	// of a place whose files the mask chooses from, not only the chosen.
	virtual bool every_file() const { return false; }
	// After place_done: whether what the form showed of that place could
	// be otherwise with the entries of a file of kind that the mask did
	// not choose, so that trouble in reading such a file is to be said.
	virtual bool place_needs(FileKind kind) const
	{
		(void)kind;
		return false;
	}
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
