/*
 * The links of a place.
 *
 * When the walk leaves a place, the things of its entries are gathered as
 * holdings (an entry at a slot that files hold) and calls, each put in
 * order by kind, slot and entry, and walked together: a thing held twice is
 * reported once for each holder, with the same callers.  Only the place's
 * own entries are kept, so memory grows with one place, not the walk.
 *
 * The listing form gives one block a place, headed by the place, and one
 * line a thing, its callers after it; the data forms one row or object a
 * (thing, caller) pair, and one without a caller for an unused thing.
 */
#include "listing/links.h"

#include <cstring>
#include <initializer_list>

#include "common/output.h"
#include "common/state.h"
#include "listing/json_text.h"
#include "listing/report.h"
#include "listing/screen_text.h"
#include "search/match.h"

namespace {

// A thing met in the place, with the entry that holds or calls it.
struct Meeting {
	CallKind kind;
	int slot;
	size_t entry;
	CallLabel label;
};

constexpr size_t thing_kinds = 3;  // program, style, arrangement

// Where the thing stands in the order of things: by kind, then slot.
size_t
thing_order(const Meeting &m)
{
	return static_cast<size_t>(m.kind) * slot_count +
	    static_cast<size_t>(m.slot);
}

bool
before(const Meeting &a, const Meeting &b)
{
	return thing_order(a) < thing_order(b) ||
	    (thing_order(a) == thing_order(b) && a.entry < b.entry);
}

bool
same_thing(const Meeting &a, const Meeting &b)
{
	return thing_order(a) == thing_order(b);
}

// Puts meetings gathered in entry order into the order of things, each
// thing's in entry order still: a counting sort, as there are few things.
void
sort_by_thing(std::vector<Meeting> &meetings)
{
	std::vector<size_t> start(thing_kinds * slot_count + 1, 0);
	for (const Meeting &m : meetings)
		start[thing_order(m) + 1]++;
	for (size_t i = 1; i < start.size(); i++)
		start[i] += start[i - 1];
	std::vector<Meeting> sorted(meetings.size());
	for (const Meeting &m : meetings)
		sorted[start[thing_order(m)]++] = m;
	meetings.swap(sorted);
}

// What an entry holds: the kind of thing at its slot, when files hold it.
bool
held_kind(FileKind kind, CallKind &thing)
{
	switch (kind) {
	case FileKind::ProgramSet:
		thing = CallKind::Program;
		return true;
	case FileKind::Style:
		thing = CallKind::Style;
		return true;
	case FileKind::Arrangement:
		thing = CallKind::Arrangement;
		return true;
	default:
		return false;
	}
}

struct Gathered {
	const Links &links;
	const std::string &path;
	const std::string &text;
	std::vector<Meeting> holdings, calls;
	bool headed;       // its heading is out
	std::string line;  // the line being built
	// How each entry is named as a caller, "Name (U1, MINE.STY)", one
	// after another, entry e's from mention_at[e] to mention_at[e + 1].
	std::string mentions;
	std::vector<size_t> mention_at;
};

// The file of an entry as the place's block names it: its name in the
// place.
std::string_view
file_in_place(const Gathered &place, const LinkEntry &entry)
{
	std::string_view file = place.links.files[entry.file];
	if (file.substr(0, place.path.size()) == place.path)
		file.remove_prefix(place.path.size());
	return file;
}

Meeting
meeting(CallKind kind, int slot, size_t entry, const char *label)
{
	Meeting m{kind, slot, entry, {}};
	std::memcpy(m.label, label, std::strlen(label) + 1);
	return m;
}

void
gather(Gathered &place)
{
	const std::vector<LinkEntry> &entries = place.links.entries;
	for (size_t e = 0; e < entries.size(); e++) {
		const LinkEntry &entry = entries[e];
		CallKind kind;
		const char *label = entry.location;
		int slot = held_kind(entry.kind, kind) &&
		    std::strlen(label) < sizeof(CallLabel) ?
		    slot_number(kind, label) : -1;
		if (slot >= 0 && slot_held_by_files(kind, slot))
			place.holdings.push_back(meeting(kind, slot, e, label));
		const EntryCalls &c = entry.calls;
		auto call = [&](CallKind k, const char *l) {
			if (l[0] != '\0')
				place.calls.push_back(meeting(k,
				    slot_number(k, l), e, l));
		};
		for (int i = 0; i < c.program_count; i++)
			call(CallKind::Program, c.programs[i]);
		call(CallKind::Style, c.style);
		call(CallKind::Arrangement, c.arrangement);
	}
	if (search_state.output_form == OutputForm::Listing) {
		for (const LinkEntry &entry : entries) {
			place.mention_at.push_back(place.mentions.size());
			place.mentions += entry.name;
			place.mentions += " (";
			place.mentions += entry.location;
			place.mentions += ", ";
			place.mentions += file_in_place(place, entry);
			place.mentions += entry.empty ? ", empty)" : ")";
		}
		place.mention_at.push_back(place.mentions.size());
	}
	sort_by_thing(place.holdings);
	sort_by_thing(place.calls);
}

using Meetings = std::vector<Meeting>::const_iterator;

// One thing as it is reported: its holder (or none) and its callers.
struct Line {
	CallKind kind;
	const char *label;
	const char *state;
	const LinkEntry *holder;
	Meetings callers, callers_end;
};

bool
chosen(const Links &links, const Line &line)
{
	if (links.pattern_count > 0) {
		bool fits = false;
		for (int k = 0; k < links.pattern_count && !fits; k++) {
			const char *p = links.patterns[k];
			fits = line.holder != nullptr && p != nullptr &&
			    match_name(line.holder->name_slot.data(),
			    static_cast<long>(line.holder->name_slot.size()), p,
			    static_cast<long>(std::strlen(p))) != 0;
		}
		if (!fits)
			return false;
	}
	if (links.uses.empty())
		return true;
	for (const CallPattern &pattern : links.uses)
		if (call_fits(pattern, line.kind, line.label))
			return true;
	return false;
}

// A column: the text, then spaces up to width, and at least one.
void
add_column(std::string &out, std::string_view text, size_t width)
{
	out += text;
	out.append(text.size() < width ? width - text.size() : 1, ' ');
}

// "program     D11  held      GrandPiano  PIANOS.PCG    used by 8BEAT
// (U1, MINE.STY), ...": kind, label, state, the holder's name and file,
// the callers.  An unused thing's line ends with its holder's file.  The
// line is built whole and written at once.
void
print_line(Gathered &place, const Line &line)
{
	std::string_view name, file;
	if (line.holder != nullptr) {
		name = std::string_view(line.holder->name).substr(0, name_width);
		file = file_in_place(place, *line.holder);
	}
	std::string &out = place.line;
	out.clear();
	add_column(out, call_kind_word(line.kind), 12);
	add_column(out, line.label, 5);
	add_column(out, line.state, 10);
	add_column(out, name, 12);
	if (line.callers == line.callers_end) {
		out += file;
	} else {
		add_column(out, file, 14);
		out += "used by ";
	}
	for (Meetings m = line.callers; m != line.callers_end; m++) {
		if (m != line.callers)
			out += ", ";
		size_t at = place.mention_at[m->entry];
		out.append(place.mentions, at, place.mention_at[m->entry + 1] - at);
	}
	std::string shown;
	append_shown(shown, out, true);
	shown += '\n';
	page_entry_begin();
	out_write(shown.data(), shown.size());
	page_entry_end();
}

// A field of a data row: a text, an entry's name (the keyboard's bytes),
// or none (empty in CSV, null in JSON), or true or false.
enum class Form { Text, Name, None, Truth };

struct Field {
	const char *key;
	Form form;
	std::string_view text;
};

void
print_row(std::initializer_list<Field> fields)
{
	bool csv = search_state.output_form == OutputForm::Csv;
	page_entry_begin();
	out_puts(csv ? "" : "{");
	for (const Field &f : fields) {
		bool first = &f == fields.begin(), last = &f + 1 == fields.end();
		Encoding encoding = f.form == Form::Name ? Encoding::Keyboard :
		    Encoding::Utf8;
		if (csv) {
			csv_field(f.text, last ? "\r\n" : ",", encoding);
			continue;
		}
		out_puts(first ? "\"" : ",\"");
		out_puts(f.key);
		out_puts("\":");
		if (f.form == Form::None)
			out_puts("null");
		else if (f.form == Form::Truth)
			out_write(f.text.data(), f.text.size());
		else
			json_string(f.text, encoding);
	}
	out_puts(csv ? "" : "}\n");
	page_entry_end();
}

// The rows of a thing: one a caller, or one without a caller.
void
print_rows(const Gathered &place, const Line &line)
{
	if (search_state.output_form == OutputForm::Csv &&
	    search_state.matches_reported == 0) {
		page_entry_begin();
		out_puts("place,kind,label,state,name,file,caller_name,"
		    "caller_label,caller_file,caller_kind,caller_empty\r\n");
		page_entry_end();
	}
	std::string_view name, file;
	if (line.holder != nullptr) {
		name = line.holder->name;
		file = place.links.files[line.holder->file];
	}
	Meetings m = line.callers;
	do {
		bool c = m != line.callers_end;
		const LinkEntry *caller = c ? &place.links.entries[m->entry] :
		    nullptr;
		Form form = c ? Form::Text : Form::None;
		print_row({
			{"place", Form::Text, place.text},
			{"kind", Form::Text, call_kind_word(line.kind)},
			{"label", Form::Text, line.label},
			{"state", Form::Text, line.state},
			{"name", Form::Name, name},
			{"file", Form::Text, file},
			{"caller_name", c ? Form::Name : Form::None,
			    c ? caller->name : ""},
			{"caller_label", form, c ? caller->location : ""},
			{"caller_file", form, c ? place.links.files[caller->file] :
			    ""},
			{"caller_kind", form, c ? kind_word(caller->kind) : ""},
			{"caller_empty", c ? Form::Truth : Form::None,
			    !c ? "" : caller->empty ? "true" : "false"},
		});
	} while (m != line.callers_end && ++m != line.callers_end);
}

// Reports the line when it is chosen; in the listing form, the place's
// block begins with its first line, after a blank line if a block came
// before.
void
report(Gathered &place, const Line &line)
{
	if (!chosen(place.links, line))
		return;
	if (search_state.output_form != OutputForm::Listing) {
		print_rows(place, line);
	} else {
		if (!place.headed) {
			// A blank line between blocks.
			std::string heading(search_state.matches_reported > 0 ?
			    1 : 0, '\n');
			append_shown(heading, place.text, true);
			heading += ":\n";
			page_entry_begin();
			out_write(heading.data(), heading.size());
			page_entry_end();
			place.headed = true;
		}
		print_line(place, line);
	}
	search_state.matches_reported++;
}

// Walks the holdings and the calls together, a thing at a time.
void
report_place(Gathered &place)
{
	auto h = place.holdings.begin(), c = place.calls.begin();
	while (h != place.holdings.end() || c != place.calls.end()) {
		const Meeting &first = h == place.holdings.end() ? *c :
		    c == place.calls.end() || before(*h, *c) ? *h : *c;
		auto h_end = h, c_end = c;
		while (h_end != place.holdings.end() && same_thing(*h_end, first))
			h_end++;
		while (c_end != place.calls.end() && same_thing(*c_end, first))
			c_end++;
		Line line{first.kind, first.label, "", nullptr, c, c_end};
		if (h == h_end) {
			line.state = slot_held_by_files(first.kind, first.slot) ?
			    "missing" : "built in";
			report(place, line);
		}
		for (; h != h_end; h++) {
			line.holder = &place.links.entries[h->entry];
			line.state = c == c_end ? "unused" : "held";
			report(place, line);
		}
		c = c_end;
	}
}

}  // namespace

void
links_add_entry(Links &links, FileKind kind, const char *path, int index,
    const char *name, long length, std::string_view bare,
    const EntryCalls &calls, bool empty)
{
	if (links.files.empty() || links.files.back() != path)
		links.files.push_back(path);
	links.entries.push_back({kind, index, empty, links.files.size() - 1, {},
	    std::string(bare), std::string(name, static_cast<size_t>(length)),
	    calls});
	location_label(kind, index, links.entries.back().location);
}

void
links_place_done(const std::string &path, const std::string &text)
{
	Links *links = search_state.links;
	if (links == nullptr)
		return;
	Gathered place{*links, path, text, {}, {}, false, {}, {}, {}};
	gather(place);
	report_place(place);
	links->entries.clear();
	links->files.clear();
}
