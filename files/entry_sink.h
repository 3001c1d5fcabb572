/*
 * Where the walk reports: the form that writes a run's entries.  The run
 * begins it before the walk and ends it after; the walk hands it every
 * name the search finds in a file, says when it leaves a place, whose
 * files are then all searched, and says its messages through it.  Each
 * form implements it under listing/, and the run chooses one at its
 * start.  A file searched on another thread has its entries prepared
 * there, and written by the walking thread in the walk's order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What a form reads of a hit on the thread that searched its file, kept
// until the entry is written.
struct PreparedEntry {
	virtual ~PreparedEntry() = default;
	size_t bytes = 0;  // about the memory it takes
};

class EntrySink {
public:
	virtual ~EntrySink() = default;
	// Before the walk: the forms that frame their entries begin here.
	virtual void begin() {}
	// A name of file that the search found.
	virtual void entry(FileKind kind, const FileRef &file,
	    const NameHit &hit) = 0;
	// What entry() reads of the hit, read now and kept: safe on any
	// thread, as it reads only the file and what the form was set up
	// with.  prepared() then writes it as entry() would have.
	virtual std::unique_ptr<PreparedEntry> prepare(FileKind kind,
	    const FileRef &file, const NameHit &hit) const = 0;
	virtual void prepared(PreparedEntry &entry) = 0;
	// A line of the walk's trouble, "nomsek: ...\n", for standard error
	// after what was written so far.
	virtual void message(const std::string &line);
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
