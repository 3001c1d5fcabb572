/*
 * An entry as the forms write it: what the name search found, with the
 * record of the entry read once for its detail and its calls.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/entry_sink.h"
#include "files/keyboard_files.h"
#include "listing/calls.h"
#include "listing/details.h"
#include "listing/labels.h"
#include "listing/records.h"
#include "platform/stream.h"
#include "search/table_search.h"

struct Entry {
	FileKind kind;
	int index;
	const char *path;       // of its file
	const char *slot;       // the 10-byte slot, not zero-terminated
	std::string_view name;  // as data: up to a zero byte, unpadded
	std::string_view match; // the slot as the name search matched it
	char location[24];      // where it sits: U2, A45, D23, Dr7, BSQ0, S9
	bool empty;             // its file marks it empty
	EntryDetail detail;
	EntryCalls calls;
};

// Builds the entry of a hit in file, its labels decoded in labels.  False
// for a style whose detail says "empty", which holds no data and is
// written in no form, and for an entry that calls nothing that fits one
// of uses, when there are any; the entry is built all the same, so that
// its calls can be told of.
bool build_entry(FileKind kind, const FileRef &file, const NameHit &hit,
    const std::vector<CallPattern> &uses, Entry &entry, LabelMemory &labels);

// Reads the record of a hit, for build_prepared to build its entry.
std::unique_ptr<PreparedEntry> prepare_entry(FileKind kind,
    const FileRef &file, const NameHit &hit);

// Builds the entry of a prepared hit, as build_entry does.
bool build_prepared(PreparedEntry &prepared,
    const std::vector<CallPattern> &uses, Entry &entry, LabelMemory &labels);

// No --uses patterns: the forms that take every entry.
inline const std::vector<CallPattern> no_uses;

// A form that builds each entry as it comes, on this thread or from what
// another prepared, and takes it: kept is whether it calls what uses asks
// for (all are when uses is empty), and is no empty style; chosen whether
// the mask's file part chose its file.
class BuildingSink : public EntrySink {
public:
	explicit BuildingSink(const std::vector<CallPattern> &uses)
	    : uses(uses) {}
	void
	entry(FileKind kind, const FileRef &file, const NameHit &hit,
	    bool chosen) override
	{
		take(built, build_entry(kind, file, hit, uses, built, labels),
		    chosen);
	}
	std::unique_ptr<PreparedEntry>
	prepare(FileKind kind, const FileRef &file,
	    const NameHit &hit) const override
	{
		return prepare_entry(kind, file, hit);
	}
	void
	prepared(PreparedEntry &entry) override
	{
		take(built, build_prepared(entry, uses, built, labels),
		    entry.chosen);
	}

protected:
	virtual void take(const Entry &entry, bool kept, bool chosen) = 0;

private:
	const std::vector<CallPattern> &uses;
	Entry built;
	LabelMemory labels;
};

// The entries of one file whose calls were told not known, so that an
// entry that two patterns find is told of once.
struct CutCalls {
	std::string file;
	std::vector<int> told;
};

// When the file ends inside the entry's call words, says so once on
// standard error, "nomsek: FILE: damaged: NAME (U1) is cut short, its
// calls are not known", and the run ends with status 2; or, held_back
// given, keeps the line there instead, to be said or not.
void tell_cut_calls(CutCalls &cut, const Entry &entry, RunCounts &counts,
    std::vector<std::string> *held_back = nullptr);

// Where the entry sits on the keyboard, as the listing shows it.
void location_label(FileKind kind, int index, char (&label)[24]);

// "program set", "style", "arrangement", "backing sequence", "song".
const char *kind_word(FileKind kind);
