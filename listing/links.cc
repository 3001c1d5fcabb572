/*
 * The links: the calls of a place's entries turned round.  For each thing
 * that the place's files hold or its entries call (a program or drum kit,
 * a style, an arrangement), its holders, its callers and its state: held,
 * unused, not known, missing or built in.  A place's entries are gathered
 * while its files are searched and reported when the walk leaves it, a
 * thing at a time in the order of things (by kind, then slot).  Each
 * holder and each caller of a thing is written once for it, so the output
 * grows with the place's entries and calls, never with holders times
 * callers.  Only the place's own entries are kept, so memory grows with
 * one place, not the walk.
 *
 * The listing form gives one block a place, headed by the place, and one
 * line a holder, the callers after the thing's last holder line (or on
 * its only line where none holds it); the data forms one row or object a
 * (thing, holder) and one a (thing, caller), told apart by their role.
 */
#include <cstring>
#include <initializer_list>

#include "common/screen_text.h"
#include "listing/forms.h"
#include "listing/json_text.h"
#include "listing/paging.h"
#include "listing/place_things.h"
#include "search/match.h"

namespace {

// One thing as it is reported: its chosen holders and its callers.
struct Thing {
	CallKind kind;
	const char *label;
	const char *state;
	const std::vector<size_t> &holders;
	const std::vector<size_t> &callers;
};

// A field of a data row: a text, an entry's name (the keyboard's bytes),
// or true or false.
enum class Form { Text, Name, Truth };

struct Field {
	const char *key;
	Form form;
	std::string_view text;
};

// A column: the text, then spaces up to width, and at least one.
void
add_column(std::string &out, std::string_view text, size_t width)
{
	out += text;
	out.append(text.size() < width ? width - text.size() : 1, ' ');
}

// The same of a name, as the screen shows it: a character a byte.
void
add_name_column(std::string &out, std::string_view name, size_t width,
    Screen screen)
{
	append_name_shown(out, name, screen);
	out.append(name.size() < width ? width - name.size() : 1, ' ');
}

class LinksForm : public BuildingSink {
public:
	LinksForm(OutputForm form, const FormSetup &setup)
	    : BuildingSink(no_uses), form(form), setup(setup)
	{
		pager.pause = setup.pause;
		pager.screen = setup.screen;
		pager.frame = this;
	}

	// CSV's header comes first, whether or not any row follows.
	void
	begin() override
	{
		if (form == OutputForm::Csv)
			page_text(pager, "place,kind,label,state,role,name,"
			    "location,file,file_kind,empty\r\n", 1);
	}

	void place_done(const std::string &path,
	    const std::string &text) override;

private:
	void
	take(const Entry &entry, bool kept) override
	{
		tell_cut_calls(cut, entry, setup.counts);
		if (kept)
			add_place_entry(place, entry);
	}

	bool uses_fit(CallKind kind, const char *label) const;
	bool name_fits(const PlaceEntry &holder) const;
	std::string_view file_in_place(const PlaceEntry &entry) const;
	void gather_mentions();
	void add_fields(std::string &out, std::initializer_list<Field> fields,
	    bool opens, bool closes) const;
	void print_line(const Thing &thing, const PlaceEntry *holder,
	    bool with_callers);
	void print_rows(const Thing &thing);
	void print_lines(const Thing &thing);
	void report(const Thing &thing);

	OutputForm form;
	FormSetup setup;
	Pager pager;
	CutCalls cut;
	PlaceEntries place;
	PlaceThings things;
	std::vector<size_t> chosen;  // the holders of a thing that are shown
	// Of the place being reported: where its files' paths begin, and the
	// place as it is written.
	const std::string *path = nullptr;
	const std::string *text = nullptr;
	bool headed = false;  // its heading is out
	std::string line;     // the text being built
	// How each entry is named as a caller, "Name (U1, MINE.STY)", one
	// after another, entry e's from mention_at[e] to mention_at[e + 1].
	std::string mentions;
	std::vector<size_t> mention_at;
};

// Whether the thing fits a --uses pattern, or none is given.
bool
LinksForm::uses_fit(CallKind kind, const char *label) const
{
	if (setup.uses.empty())
		return true;
	for (const CallPattern &pattern : setup.uses)
		if (call_fits(pattern, kind, label))
			return true;
	return false;
}

// Whether the holder's name fits a name pattern, or none is given.
bool
LinksForm::name_fits(const PlaceEntry &holder) const
{
	if (setup.pattern_count == 0)
		return true;
	for (int k = 0; k < setup.pattern_count; k++) {
		const char *p = setup.patterns[k];
		if (p != nullptr && match_name(holder.match.data(),
		    static_cast<long>(holder.match.size()), p,
		    static_cast<long>(std::strlen(p))) != 0)
			return true;
	}
	return false;
}

// The file of an entry as the place's block names it: its name in the
// place.
std::string_view
LinksForm::file_in_place(const PlaceEntry &entry) const
{
	std::string_view file = place.files[entry.file];
	if (file.substr(0, path->size()) == *path)
		file.remove_prefix(path->size());
	return file;
}

void
LinksForm::gather_mentions()
{
	mentions.clear();
	mention_at.clear();
	for (const PlaceEntry &entry : place.entries) {
		mention_at.push_back(mentions.size());
		append_name_shown(mentions, entry.name, setup.screen);
		mentions += " (";
		mentions += entry.location;
		mentions += ", ";
		mentions += file_in_place(entry);
		mentions += entry.empty ? ", empty)" : ")";
	}
	mention_at.push_back(mentions.size());
}

// "program     D11  held      GrandPiano  PIANOS.PCG    used by 8BEAT
// (U1, MINE.STY), ...": kind, label, state, the holder's name and file,
// and with_callers the callers.  A line without callers ends with its
// holder's file.  The line is built whole and written at once, one line
// however long, as the listing's lines are.
void
LinksForm::print_line(const Thing &t, const PlaceEntry *holder,
    bool with_callers)
{
	std::string_view name, file;
	if (holder != nullptr) {
		name = std::string_view(holder->name).substr(0, name_width);
		file = file_in_place(*holder);
	}
	with_callers = with_callers && !t.callers.empty();
	std::string out;
	add_column(out, call_kind_word(t.kind), 12);
	add_column(out, t.label, 5);
	add_column(out, t.state, 10);
	add_name_column(out, name, 12, setup.screen);
	if (!with_callers) {
		out += file;
	} else {
		add_column(out, file, 14);
		out += "used by ";
		for (size_t i = 0; i < t.callers.size(); i++) {
			if (i > 0)
				out += ", ";
			size_t e = t.callers[i];
			out.append(mentions, mention_at[e],
			    mention_at[e + 1] - mention_at[e]);
		}
	}
	line.clear();
	append_shown(line, out, true);
	line += '\n';
	page_entry(pager, line);
	setup.counts.written++;
}

// One line a holder, the last with the callers; one line with the callers
// for a thing none holds.  The place's block begins with its first line,
// after a blank line if a block came before.
void
LinksForm::print_lines(const Thing &t)
{
	if (!headed) {
		line.assign(setup.counts.written > 0 ? 1 : 0, '\n');
		append_shown(line, *text, true);
		line += ":\n";
		page_entry(pager, line);
		headed = true;
	}
	if (t.holders.empty())
		print_line(t, nullptr, true);
	for (size_t i = 0; i < t.holders.size(); i++)
		print_line(t, &place.entries[t.holders[i]],
		    i + 1 == t.holders.size());
}

// The fields as a part of a data row: opens begins the row, closes ends
// it.
void
LinksForm::add_fields(std::string &out, std::initializer_list<Field> fields,
    bool opens, bool closes) const
{
	bool csv = form == OutputForm::Csv;
	if (opens && !csv)
		out += '{';
	for (const Field &f : fields) {
		bool first = opens && &f == fields.begin();
		bool last = closes && &f + 1 == fields.end();
		Encoding encoding = f.form == Form::Name ? Encoding::Keyboard :
		    Encoding::Utf8;
		if (csv) {
			csv_field(out, f.text, last ? "\r\n" : ",", encoding);
			continue;
		}
		out += first ? "\"" : ",\"";
		out += f.key;
		out += "\":";
		if (f.form == Form::Truth)
			out += f.text;
		else
			json_string(out, f.text, encoding);
	}
	if (closes && !csv)
		out += "}\n";
}

// The rows of a thing: one a holder, role "holds", then one a caller,
// role "calls", each the thing's fields, the role, and the entry's name,
// location, file, kind and whether it is empty.  The thing's part of the
// rows is made once.
void
LinksForm::print_rows(const Thing &t)
{
	std::string start;
	add_fields(start, {
		{"place", Form::Text, *text},
		{"kind", Form::Text, call_kind_word(t.kind)},
		{"label", Form::Text, t.label},
		{"state", Form::Text, t.state},
	}, true, false);
	for (const std::vector<size_t> *entries : {&t.holders, &t.callers}) {
		size_t at = start.size();
		add_fields(start, {{"role", Form::Text,
		    entries == &t.holders ? "holds" : "calls"}}, false, false);
		for (size_t e : *entries) {
			const PlaceEntry &entry = place.entries[e];
			line.assign(start);
			add_fields(line, {
				{"name", Form::Name, entry.name},
				{"location", Form::Text, entry.location},
				{"file", Form::Text, place.files[entry.file]},
				{"file_kind", Form::Text,
				    kind_word(entry.kind)},
				{"empty", Form::Truth,
				    entry.empty ? "true" : "false"},
			}, false, true);
			page_entry(pager, line);
			setup.counts.written++;
		}
		start.resize(at);
	}
}

void
LinksForm::report(const Thing &t)
{
	if (form == OutputForm::Listing)
		print_lines(t);
	else
		print_rows(t);
}

void
LinksForm::place_done(const std::string &place_path,
    const std::string &place_text)
{
	path = &place_path;
	text = &place_text;
	headed = false;
	place_things(place, things);
	if (form == OutputForm::Listing)
		gather_mentions();
	for (size_t t = 0; t < thing_count; t++) {
		const std::vector<size_t> &holders = things.holders[t];
		const std::vector<size_t> &callers = things.callers[t];
		if (holders.empty() && callers.empty())
			continue;
		CallKind kind = thing_kind(t);
		const char *label = things.labels[t].c_str();
		if (!uses_fit(kind, label))
			continue;
		// Name patterns choose holders, so a thing none holds is
		// left out with them.
		chosen.clear();
		for (size_t h : holders)
			if (name_fits(place.entries[h]))
				chosen.push_back(h);
		if (chosen.empty() && setup.pattern_count > 0)
			continue;
		report({kind, label, thing_state(things, t), chosen, callers});
	}
	clear_place(place);
}

}  // namespace

std::unique_ptr<EntrySink>
links_form(OutputForm form, const FormSetup &setup)
{
	return std::make_unique<LinksForm>(form, setup);
}
