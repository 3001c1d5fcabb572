/*
 * The things of a place, worked out once when the walk leaves it.
 */
#include "listing/place_things.h"

#include <cstring>
#include <utility>

// Collects a place's entries in the order they come, then turns them into an index from each thing
// to its holders and callers. Entries name their file by its position in files, which file_kinds
// matches item for item, and things name entries by position, so an index holds only until the
// place is cleared. Lines of trouble about files not chosen wait in PlaceTaking until the kinds
// shown are known.
void
add_place_entry(PlaceEntries &place, const Entry &entry, bool chosen)
{
	// Only the last path is compared, so a file's entries must arrive together to share one index.
	if (place.files.empty() || place.files.back() != entry.path) {
		place.files.push_back(entry.path);
		place.file_kinds.push_back(entry.kind);
	}
	std::string_view detail = entry.detail.text;
	// The length test comes first, as size() - 5 would wrap on a shorter text.
	bool detail_empty = detail.size() >= 5 &&
	    detail.substr(detail.size() - 5) == "empty";
	place.entries.push_back({entry.kind, entry.empty, detail_empty,
	    chosen, place.files.size() - 1, {}, std::string(entry.name),
	    std::string(entry.match), entry.calls});
	std::memcpy(place.entries.back().location, entry.location,
	    sizeof entry.location);
}

void
append_place(PlaceEntries &to, PlaceEntries &from)
{
	size_t first = 0;
	if (!to.files.empty() && !from.files.empty() &&
	    to.files.back() == from.files.front())
		first = 1;  // the same file goes on
	// With three files in to and the last one shared, offset is 2: from's file 0 becomes 2, the
	// shared one, and its file 1 becomes 3.
	size_t offset = to.files.size() - first;
	for (size_t i = first; i < from.files.size(); i++) {
		to.files.push_back(std::move(from.files[i]));
		to.file_kinds.push_back(from.file_kinds[i]);
	}
	for (PlaceEntry &entry : from.entries) {
		entry.file += offset;
		to.entries.push_back(std::move(entry));
	}
	clear_place(from);
}

void
clear_place(PlaceEntries &place)
{
	place.files.clear();
	place.file_kinds.clear();
	place.entries.clear();
}

unsigned
kinds_held(FileKind kind)
{
	if (kind == FileKind::ProgramSet)
		return kind_bit(CallKind::Program);
	if (kind == FileKind::Style)
		return kind_bit(CallKind::Style);
	if (kind == FileKind::Arrangement)
		return kind_bit(CallKind::Arrangement);
	return 0;
}

unsigned
kinds_called(FileKind kind)
{
	unsigned kinds = 0;
	if (kind == FileKind::Style || kind == FileKind::Arrangement ||
	    kind == FileKind::Song)
		kinds |= kind_bit(CallKind::Program);
	if (kind == FileKind::Arrangement || kind == FileKind::BackingSequence)
		kinds |= kind_bit(CallKind::Style);
	if (kind == FileKind::BackingSequence)
		kinds |= kind_bit(CallKind::Arrangement);
	return kinds;
}

void
take_place_entry(PlaceTaking &taking, PlaceEntries &place, const Entry &entry,
    bool kept, bool chosen, RunCounts &counts)
{
	std::vector<std::string> held;
	// A chosen entry passes null, so held can gather lines for the others alone. This runs whether
	// or not the entry is kept.
	tell_cut_calls(taking.cut, entry, counts, chosen ? nullptr : &held);
	for (std::string &line : held)
		taking.held.push_back({kinds_called(entry.kind),
		    std::move(line)});
	if (kept)
		add_place_entry(place, entry, chosen);
}

void
hold_left_out(PlaceTaking &taking, FileKind kind, const std::string &line)
{
	// A cut entry puts only its calls in doubt; trouble in reading the file puts what it holds in
	// doubt too, hence both masks.
	taking.held.push_back({kinds_held(kind) | kinds_called(kind), line});
}

void
say_held(PlaceTaking &taking, unsigned shown, EntrySink &sink,
    RunCounts &counts)
{
	for (const auto &[kinds, line] : taking.held)
		if (kinds & shown) {
			sink.message(line);
			counts.trouble = true;
		}
	// Lines not said go too, so none carries over to the next place.
	taking.held.clear();
}

// Sets thing only when it returns true.
bool
held_thing(const PlaceEntry &entry, size_t &thing)
{
	CallKind kind;
	if (entry.kind == FileKind::ProgramSet)
		kind = CallKind::Program;
	else if (entry.kind == FileKind::Style)
		kind = CallKind::Style;
	else if (entry.kind == FileKind::Arrangement)
		kind = CallKind::Arrangement;
	else
		return false;
	if (std::strlen(entry.location) >= sizeof(CallLabel))
		return false;
	int slot = slot_number(kind, entry.location);
	if (slot < 0 || !slot_held_by_files(kind, slot))
		return false;
	thing = thing_at(kind, slot);
	return true;
}

// Marks the kinds of thing an entry of kind could call.
static void
note_calls_not_known(FileKind kind, PlaceThings &things)
{
	for (int k = 0; k < 3; k++)
		if (kinds_called(kind) & kind_bit(static_cast<CallKind>(k)))
			things.calls_not_known[k] = true;
}

void
place_things(const PlaceEntries &place, PlaceThings &things)
{
	// Assigning drops what an earlier place left, so one PlaceThings can serve place after place.
	things.holders.assign(thing_count, {});
	things.callers.assign(thing_count, {});
	things.labels.assign(thing_count, {});
	things.chosen.assign(thing_count, false);
	for (bool &not_known : things.calls_not_known)
		not_known = false;
	for (size_t e = 0; e < place.entries.size(); e++) {
		const PlaceEntry &entry = place.entries[e];
		if (!entry.calls.known)
			note_calls_not_known(entry.kind, things);
		each_call(entry.calls, [&](CallKind kind, const char *label) {
			int slot = slot_number(kind, label);
			if (slot < 0)
				return;
			size_t t = thing_at(kind, slot);
			things.callers[t].push_back(e);
			if (entry.chosen)
				things.chosen[t] = true;
			// The first entry to call or hold the thing names it; within one entry, its calls come
			// before what it holds.
			if (things.labels[t].empty())
				things.labels[t] = label;
		});
		size_t t;
		if (held_thing(entry, t)) {
			things.holders[t].push_back(e);
			if (entry.chosen)
				things.chosen[t] = true;
			if (things.labels[t].empty())
				things.labels[t] = entry.location;
		}
	}
}

const char *
thing_state(const PlaceThings &things, size_t t)
{
	CallKind kind = thing_kind(t);
	// One caller settles "held" even where other calls are cut off; the flag matters only when
	// there is none.
	if (!things.holders[t].empty())
		return !things.callers[t].empty() ? "held" :
		    things.calls_not_known[static_cast<int>(kind)] ?
		    "not known" : "unused";
	if (things.callers[t].empty())
		return "";
	return slot_held_by_files(kind, thing_slot(t)) ? "missing" :
	    "built in";
}
