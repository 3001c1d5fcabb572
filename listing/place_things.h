/*
 * The things of a place: the entries of the place the walk is in,
 * gathered for the forms that show a place whole (the links and the
 * page), and for each thing (a program or drum kit, a style, an
 * arrangement at a slot) the entries that hold it and those that call it.
 */
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "files/keyboard_files.h"
#include "listing/calls.h"
#include "listing/entry.h"

// An entry of a place, kept until the place is written.
struct PlaceEntry {
	FileKind kind;
	bool empty;             // its file marks it empty
	bool detail_empty;      // its detail says "empty"
	bool chosen;            // its file is one the mask's file part chose
	size_t file;            // of the place's files
	char location[24];      // as the listing shows it: U2, A45, BSQ0
	std::string name;       // as data: up to a zero byte, unpadded
	std::string match;      // as the name search matches it
	EntryCalls calls;
};

struct PlaceEntries {
	std::vector<std::string> files;  // in the order met
	std::vector<FileKind> file_kinds;
	std::vector<PlaceEntry> entries;
};

void add_place_entry(PlaceEntries &place, const Entry &entry,
    bool chosen = true);

// Moves the entries of from behind those of to, as if they had been added
// there, and clears from.
void append_place(PlaceEntries &to, PlaceEntries &from);

void clear_place(PlaceEntries &place);

// Things are numbered by kind, then slot.
constexpr size_t thing_count = 3 * slot_count;

inline size_t
thing_at(CallKind kind, int slot)
{
	return static_cast<size_t>(kind) * slot_count +
	    static_cast<size_t>(slot);
}

inline CallKind
thing_kind(size_t thing)
{
	return static_cast<CallKind>(thing / slot_count);
}

inline int
thing_slot(size_t thing)
{
	return static_cast<int>(thing % slot_count);
}

// The thing an entry holds: at a slot that files hold, in a file of the
// kind that holds such things.
bool held_thing(const PlaceEntry &entry, size_t &thing);

// The kinds of thing, each as bit 1 << kind, that a file of kind holds,
// and those its entries call.
unsigned kinds_held(FileKind kind);
unsigned kinds_called(FileKind kind);

inline unsigned
kind_bit(CallKind kind)
{
	return 1u << static_cast<int>(kind);
}

// Lines of trouble about files the mask did not choose, each with the
// kinds of thing (bits 1 << kind) whose showing it could change, held
// back until the place is shown.
using HeldLines = std::vector<std::pair<unsigned, std::string>>;

// What the forms that show a place whole keep while taking its entries:
// the cut entries told of, and the lines held back.
struct PlaceTaking {
	CutCalls cut;
	HeldLines held;
};

// Takes an entry into place, chosen or not, when kept; an entry cut short
// in its calls is told of, or where the mask did not choose its file held
// back.
void take_place_entry(PlaceTaking &taking, PlaceEntries &place,
    const Entry &entry, bool kept, bool chosen, RunCounts &counts);

// Holds back a line of trouble met in reading a file of kind that the
// mask did not choose: it could change what such a file holds or calls.
void hold_left_out(PlaceTaking &taking, FileKind kind,
    const std::string &line);

// Says through sink the lines held back that could change a kind of thing
// among shown (bits 1 << kind), and the run ends with status 2; where no
// such thing is shown, they change no answer.  Forgets them all.
void say_held(PlaceTaking &taking, unsigned shown, EntrySink &sink,
    RunCounts &counts);

// Calls fn(kind, label) for each call of the entry: its arrangement, its
// style, its programs, as the detail names them.
template <typename Fn>
void
each_call(const EntryCalls &calls, Fn fn)
{
	if (calls.arrangement[0] != '\0')
		fn(CallKind::Arrangement, calls.arrangement);
	if (calls.style[0] != '\0')
		fn(CallKind::Style, calls.style);
	for (int i = 0; i < calls.program_count; i++)
		fn(CallKind::Program, calls.programs[i]);
}

// Of each thing of a place: the entries that hold it and those that call
// it, each in entry order, its label, and whether an entry of a chosen
// file holds or calls it; and of each kind of thing whether an entry that
// could call such things is cut short in its calls.
struct PlaceThings {
	std::vector<std::vector<size_t>> holders, callers;
	std::vector<std::string> labels;
	std::vector<bool> chosen;
	bool calls_not_known[3];
};

void place_things(const PlaceEntries &place, PlaceThings &things);

// The state of thing t: "held", "unused", "not known" (held, called by
// none of the calls there are, and calls of its kind are cut off),
// "missing" or "built in".  "" for a thing none holds or calls.
const char *thing_state(const PlaceThings &things, size_t t);
