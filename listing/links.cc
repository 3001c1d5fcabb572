/*
 * The links: the calls of a place's entries turned round.  For each thing
 * that the place's files hold or its entries call (a program or drum kit,
 * a style, an arrangement), its holder, its callers and its state: held,
 * unused, missing or built in.  The entries of one place are gathered
 * while its files are searched and reported when the walk leaves it, a
 * thing at a time in the order of things (by kind, then slot): a thing
 * held twice is reported once for each holder, with the same callers.
 * Only the place's own entries are kept, so memory grows with one place,
 * not the walk.
 *
 * The listing form gives one block a place, headed by the place, and one
 * line a thing, its callers after it; the data forms one row or object a
 * (thing, caller) pair, and one without a caller for an unused thing.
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

// One thing as it is reported: its holder (or none) and its callers.
struct Line {
	CallKind kind;
	const char *label;
	const char *state;
	const PlaceEntry *holder;
	const std::vector<size_t> &callers;
};

// A field of a data row: a text, an entry's name (the keyboard's bytes),
// or none (empty in CSV, null in JSON), or true or false.
enum class Form { Text, Name, None, Truth };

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

class LinksForm : public EntrySink {
public:
	LinksForm(OutputForm form, const FormSetup &setup)
	    : form(form), setup(setup)
	{
		pager.pause = setup.pause;
		pager.screen = setup.screen;
		pager.frame = this;
	}

	void
	entry(FileKind kind, const FileRef &file, const NameHit &hit) override
	{
		if (build_entry(kind, file, hit, {}, built))
			add_place_entry(place, built);
	}

	void place_done(const std::string &path,
	    const std::string &text) override;

private:
	bool chosen(const Line &line) const;
	std::string_view file_in_place(const PlaceEntry &entry) const;
	void gather_mentions();
	void print_line(const Line &line);
	void print_row(std::initializer_list<Field> fields);
	void print_rows(const Line &line);
	void report(const Line &line);

	OutputForm form;
	FormSetup setup;
	Pager pager;
	Entry built;
	PlaceEntries place;
	PlaceThings things;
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

bool
LinksForm::chosen(const Line &line) const
{
	if (setup.pattern_count > 0) {
		bool fits = false;
		for (int k = 0; k < setup.pattern_count && !fits; k++) {
			const char *p = setup.patterns[k];
			fits = line.holder != nullptr && p != nullptr &&
			    match_name(line.holder->match.data(),
			    static_cast<long>(line.holder->match.size()), p,
			    static_cast<long>(std::strlen(p))) != 0;
		}
		if (!fits)
			return false;
	}
	if (setup.uses.empty())
		return true;
	for (const CallPattern &pattern : setup.uses)
		if (call_fits(pattern, line.kind, line.label))
			return true;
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
// the callers.  An unused thing's line ends with its holder's file.  The
// line is built whole and written at once.
void
LinksForm::print_line(const Line &l)
{
	std::string_view name, file;
	if (l.holder != nullptr) {
		name = std::string_view(l.holder->name).substr(0, name_width);
		file = file_in_place(*l.holder);
	}
	std::string out;
	add_column(out, call_kind_word(l.kind), 12);
	add_column(out, l.label, 5);
	add_column(out, l.state, 10);
	add_name_column(out, name, 12, setup.screen);
	if (l.callers.empty()) {
		out += file;
	} else {
		add_column(out, file, 14);
		out += "used by ";
	}
	for (size_t i = 0; i < l.callers.size(); i++) {
		if (i > 0)
			out += ", ";
		size_t e = l.callers[i];
		out.append(mentions, mention_at[e],
		    mention_at[e + 1] - mention_at[e]);
	}
	line.clear();
	append_shown(line, out, true);
	line += '\n';
	page_entry(pager, line);
}

void
LinksForm::print_row(std::initializer_list<Field> fields)
{
	bool csv = form == OutputForm::Csv;
	line.clear();
	if (!csv)
		line += '{';
	for (const Field &f : fields) {
		bool first = &f == fields.begin();
		bool last = &f + 1 == fields.end();
		Encoding encoding = f.form == Form::Name ? Encoding::Keyboard :
		    Encoding::Utf8;
		if (csv) {
			csv_field(line, f.text, last ? "\r\n" : ",", encoding);
			continue;
		}
		line += first ? "\"" : ",\"";
		line += f.key;
		line += "\":";
		if (f.form == Form::None)
			line += "null";
		else if (f.form == Form::Truth)
			line += f.text;
		else
			json_string(line, f.text, encoding);
	}
	if (!csv)
		line += "}\n";
	page_entry(pager, line);
}

// The rows of a thing: one a caller, or one without a caller.
void
LinksForm::print_rows(const Line &l)
{
	if (form == OutputForm::Csv && setup.counts.written == 0)
		page_entry(pager, "place,kind,label,state,name,file,"
		    "caller_name,caller_label,caller_file,caller_kind,"
		    "caller_empty\r\n");
	std::string_view name, file;
	if (l.holder != nullptr) {
		name = l.holder->name;
		file = place.files[l.holder->file];
	}
	size_t i = 0;
	do {
		bool c = i < l.callers.size();
		const PlaceEntry *caller = c ? &place.entries[l.callers[i]] :
		    nullptr;
		Form f = c ? Form::Text : Form::None;
		print_row({
			{"place", Form::Text, *text},
			{"kind", Form::Text, call_kind_word(l.kind)},
			{"label", Form::Text, l.label},
			{"state", Form::Text, l.state},
			{"name", Form::Name, name},
			{"file", Form::Text, file},
			{"caller_name", c ? Form::Name : Form::None,
			    c ? caller->name : ""},
			{"caller_label", f, c ? caller->location : ""},
			{"caller_file", f, c ? place.files[caller->file] : ""},
			{"caller_kind", f, c ? kind_word(caller->kind) : ""},
			{"caller_empty", c ? Form::Truth : Form::None,
			    !c ? "" : caller->empty ? "true" : "false"},
		});
	} while (++i < l.callers.size());
}

// Reports the line when it is chosen; in the listing form, the place's
// block begins with its first line, after a blank line if a block came
// before.
void
LinksForm::report(const Line &l)
{
	if (!chosen(l))
		return;
	if (form != OutputForm::Listing) {
		print_rows(l);
	} else {
		if (!headed) {
			// A blank line between blocks.
			line.assign(setup.counts.written > 0 ? 1 : 0, '\n');
			append_shown(line, *text, true);
			line += ":\n";
			page_entry(pager, line);
			headed = true;
		}
		print_line(l);
	}
	setup.counts.written++;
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
		Line l{kind, things.labels[t].c_str(), "", nullptr, callers};
		if (holders.empty()) {
			l.state = slot_held_by_files(kind, thing_slot(t)) ?
			    "missing" : "built in";
			report(l);
		}
		for (size_t h : holders) {
			l.holder = &place.entries[h];
			l.state = callers.empty() ? "unused" : "held";
			report(l);
		}
	}
	clear_place(place);
}

}  // namespace

std::unique_ptr<EntrySink>
links_form(OutputForm form, const FormSetup &setup)
{
	return std::make_unique<LinksForm>(form, setup);
}
