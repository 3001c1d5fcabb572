/*
 * The HTML page.
 *
 * The page is written as the walk goes: its head and header first, then
 * the entries as JSON in a data element, a place at a time when the walk
 * has left it, and at the end the counts and the script that shows them.
 * The script draws the rows that fit the boxes, the first screenfuls at
 * once and the rest as the reader scrolls or prints, so a page of a whole
 * stick opens at once and a keystroke redraws only what is seen.
 *
 * Every entry of a place is taken, as --links takes them, to tell what a
 * call leads to, those of its files that the mask's file part did not
 * choose too; those of the chosen files that fit the patterns and --uses
 * are written, and the place's list of files holds the chosen ones.
 * A place of the page is the folder of its files, written when the walk
 * leaves it; places that the walk leaves one after another in the same
 * folder (one walked again) are one place of the page:
 *
 *	{"places": [[PLACE, [ENTRY, ...], [[FILE, KIND], ...]], ...],
 *	 "about": {"files": N, "missing": N, "trouble": BOOL}}
 *	ENTRY: [file index, name, label, CALLS, CALLERS, empty (0 or 1)
 *	        (, match text)]
 *
 * The entries of a place are numbered from 0 in the page's order.  CALLS
 * is one text, a word a call: "p", "s" or "a" (program, style,
 * arrangement) and the label, then "=" and the number of the entry that
 * holds the thing, "!" when it is missing (in a bank that files hold, and
 * no file of the place holds it), "~" when the place holds it in an entry
 * the page leaves out (or a file the mask did not choose), and nothing
 * when the keyboard carries it itself: "sU1=4 pD57! pA11".  CALLERS is 0
 * for an entry that holds nothing, else the number of entries of its
 * place that call it (in any of its files), then the numbers of those on
 * the page, or [-1] when none of the calls there are calls it and calls
 * of its kind are cut off, so that it may be called (not known); a thing
 * held twice (two program sets) has its list once, and its other holders
 * -1 less the number of the first instead, so that the page grows with
 * the calls, not with holders times callers.  The match text is there
 * only for a name that holds "*" or that the patterns saw more of than it
 * shows (bytes after a zero byte): the page matches the other names the
 * quick way.
 *
 * Every text goes through json_script_string, and every text of the
 * header through html_text, so no name or path can become markup.
 */
#include <cstring>
#include <string>
#include <vector>

#include "common/output.h"
#include "listing/forms.h"
#include "listing/json_text.h"
#include "listing/paging.h"
#include "listing/place_things.h"
#include "platform/dir.h"
#include "search/match.h"

// The page's style sheet and script, from listing/html_page.css and
// listing/html_page.js (see the build).
extern const char html_page_style[];
extern const char html_page_script[];

namespace {

// Appends text for an HTML text or attribute value: markup characters as
// references, bytes 0x80-0xFF as the characters of the same number, and
// controls, which a page may not hold, as U+FFFD.  Text typed in UTF-8
// (the mask) is read as UTF-8 instead, each byte that is not part of a
// character U+FFFD.
void
html_text(std::string &out, std::string_view text,
    Encoding form = Encoding::Keyboard)
{
	std::string typed;
	if (form == Encoding::Utf8) {
		typed = field_text(text, form);
		text = typed;
	}
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		switch (c) {
		case '&':
			out += "&amp;";
			continue;
		case '<':
			out += "&lt;";
			continue;
		case '>':
			out += "&gt;";
			continue;
		case '"':
			out += "&quot;";
			continue;
		case '\'':
			out += "&#39;";
			continue;
		default:
			break;
		}
		if (form == Encoding::Utf8 && c >= 0x80) {
			// Valid UTF-8: U+0080-U+009F are C2 80 to C2 9F.
			if (c == 0xC2 &&
			    static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
				out += "\xEF\xBF\xBD";
				i++;
			} else {
				out += text[i];
			}
		} else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
			out += "\xEF\xBF\xBD";
		} else {
			add_character(out, c);
		}
	}
}

// The folder of a file: its path without the last name and separator, or
// "." for a file of the current folder.
std::string
place_of_file(std::string_view path)
{
	size_t n = path.size();
	while (n > 0 && !is_path_separator(path[n - 1]))
		n--;
	if (n == 0)
		return ".";
	return std::string(path.substr(0, n - 1));
}

// A number of the data, after the text before.
void
add_number(std::string &out, const char *before, long long n)
{
	out += before;
	out += std::to_string(n);
}

class HtmlForm : public BuildingSink {
public:
	explicit HtmlForm(const FormSetup &setup)
	    : BuildingSink(no_uses), setup(setup)
	{
		pager.pause = setup.pause;
		pager.frame = this;
	}

	void begin() override;

	// Takes every entry, of every file of the place: all of a place's
	// entries are needed to tell what its calls lead to.
	bool every_file() const override { return true; }

	void
	left_out_message(FileKind kind, const std::string &line) override
	{
		hold_left_out(taking, kind, line);
	}

	void place_done(const std::string &path,
	    const std::string &text) override;
	void end() override;

private:
	void
	take(const Entry &entry, bool kept, bool chosen) override
	{
		take_place_entry(taking, here, entry, kept, chosen,
		    setup.counts);
		page_look(pager);
	}

	bool on_page(const PlaceEntry &entry) const;
	void add_call(std::string &text, CallKind kind, const char *label);
	void write_entry(const PlaceEntry &entry, long number, bool first);
	void write_place();
	void take_place();

	FormSetup setup;
	Pager pager;
	PlaceTaking taking;
	bool ended = false;
	PlaceEntries here;   // of the place the walk is in
	unsigned shown = 0;  // the kinds of thing its entries on the page
	                     // hold or call
	PlaceEntries group;  // of the place to be written
	std::string place;   // its name: the folder of its files
	PlaceThings things;
	std::vector<long> numbers;  // on the page, in its place, or -1
	std::vector<long> file_numbers;  // of its files: in the page's list
	                                 // of them, or -1 (not chosen)
	std::vector<long> listed_by;  // of each thing: the entry listing its
	                              // callers, or -1
	std::string out;     // the text being built
	size_t places = 0;  // places written
	unsigned long missing = 0;  // missing things called from the page
};

// Writes the page's head and header: what was searched and the version.
void
HtmlForm::begin()
{
	out.clear();
	out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
	    "<meta charset=\"utf-8\">\n"
	    "<meta name=\"viewport\" content=\"width=device-width, "
	    "initial-scale=1\">\n"
	    // Nothing may be fetched: the page is all there is.
	    "<meta http-equiv=\"Content-Security-Policy\" content=\""
	    "default-src 'none'; script-src 'unsafe-inline'; "
	    "style-src 'unsafe-inline'; img-src data:\">\n"
	    "<link rel=\"icon\" href=\"data:,\">\n<title>";
	html_text(out, setup.mask, Encoding::Utf8);
	out += " \xE2\x80\x93 nomsek</title>\n<style>\n";
	out += html_page_style;
	out += "</style>\n</head>\n<body>\n<header>\n"
	    "<h1>Keyboard entries of <code>";
	html_text(out, setup.mask, Encoding::Utf8);
	out += "</code></h1>\n<p id=\"searched\">";
	if (setup.pattern_count == 0) {
		out += "Every name";
	} else {
		out += "Names fitting";
		for (int i = 0; i < setup.pattern_count; i++) {
			out += " <code>";
			html_text(out, setup.patterns[i]);
			out += "</code>";
		}
	}
	out += ". Made by nomsek " NOMSEK_VERSION ".</p>\n"
	    "<p id=\"counts\"></p>\n<div id=\"boxes\">\n"
	    "<label>Name <input id=\"search\" type=\"search\" "
	    "autocomplete=\"off\" spellcheck=\"false\" "
	    "placeholder=\"piano, d#, str*\"></label>\n"
	    "<label>Calls <input id=\"uses\" type=\"search\" "
	    "autocomplete=\"off\" spellcheck=\"false\" "
	    "placeholder=\"D11, Dr*, style:U2\"></label>\n"
	    "</div>\n</header>\n<main id=\"places\"></main>\n"
	    "<noscript><p>The entries of this page are shown by its script; "
	    "allow scripts to see them.</p></noscript>\n"
	    "<script type=\"application/json\" id=\"nomsek-data\">"
	    "{\"places\":[";
	out_write(out.data(), out.size());
}

// Whether the page shows the entry: its file is one the mask chose, its
// name fits a pattern, and it calls a thing that fits a --uses pattern.
bool
HtmlForm::on_page(const PlaceEntry &entry) const
{
	if (!entry.chosen)
		return false;
	bool fits = setup.pattern_count == 0;
	for (int i = 0; i < setup.pattern_count && !fits; i++)
		fits = match_name(entry.match.data(),
		    static_cast<long>(entry.match.size()), setup.patterns[i],
		    static_cast<long>(std::strlen(setup.patterns[i]))) != 0;
	return fits && (setup.uses.empty() ||
	    calls_fit(setup.uses, entry.calls));
}

// A call as the data gives it: "pD11=3", "pD57!", "pD11~", "sP11".
void
HtmlForm::add_call(std::string &text, CallKind kind, const char *label)
{
	if (!text.empty())
		text += ' ';
	text += kind == CallKind::Program ? 'p' :
	    kind == CallKind::Style ? 's' : 'a';
	text += label;
	int slot = slot_number(kind, label);
	if (slot < 0)
		return;
	// To the first holder on the page.
	const std::vector<size_t> &h = things.holders[thing_at(kind, slot)];
	for (size_t e : h)
		if (numbers[e] >= 0) {
			text += '=' + std::to_string(numbers[e]);
			return;
		}
	if (!h.empty())
		text += '~';
	else if (slot_held_by_files(kind, slot))
		text += '!';
}

void
HtmlForm::write_entry(const PlaceEntry &entry, long number, bool first)
{
	out += first ? "\n[" : ",\n[";
	add_number(out, "", file_numbers[entry.file]);
	out += ',';
	json_script_string(out, entry.name);
	out += ',';
	json_script_string(out, entry.location);
	out += ',';
	std::string calls;
	each_call(entry.calls, [&](CallKind kind, const char *label) {
		add_call(calls, kind, label);
	});
	json_script_string(out, calls);
	out += ',';
	size_t thing;
	const std::vector<std::vector<size_t>> &callers = things.callers;
	if (!held_thing(entry, thing)) {
		out += '0';
	} else if (std::strcmp(thing_state(things, thing), "not known") ==
	    0) {
		out += "[-1]";
	} else if (listed_by[thing] >= 0) {
		add_number(out, "[",
		    static_cast<long long>(callers[thing].size()));
		add_number(out, ",", -1 - listed_by[thing]);
		out += ']';
	} else {
		listed_by[thing] = number;
		add_number(out, "[",
		    static_cast<long long>(callers[thing].size()));
		for (size_t c : callers[thing])
			if (numbers[c] >= 0)
				add_number(out, ",", numbers[c]);
		out += ']';
	}
	out += entry.detail_empty ? ",1" : ",0";
	// The match text, where the quick way of matching would not do.
	std::string_view match = entry.match;
	while (!match.empty() && match.back() == '\0')
		match.remove_suffix(1);
	if (match.size() > entry.name.size() ||
	    entry.name.find('*') != std::string::npos) {
		out += ',';
		json_script_string(out, match);
	}
	out += ']';
}

// Writes the place gathered: the entries on the page, with what their
// calls lead to and who calls what they hold, then its files.
void
HtmlForm::write_place()
{
	if (group.entries.empty())
		return;
	place_things(group, things);
	listed_by.assign(thing_count, -1);
	numbers.resize(group.entries.size());
	file_numbers.assign(group.files.size(), -1);
	for (const PlaceEntry &entry : group.entries)
		if (entry.chosen)
			file_numbers[entry.file] = 0;
	long listed = 0;
	for (long &n : file_numbers)
		if (n == 0)
			n = listed++;
	long shown = 0;
	for (size_t e = 0; e < group.entries.size(); e++)
		numbers[e] = on_page(group.entries[e]) ? shown++ : -1;
	bool any = false;
	for (size_t e = 0; e < group.entries.size(); e++) {
		if (numbers[e] < 0)
			continue;
		out.clear();
		if (!any) {
			out += places++ == 0 ? "\n[" : ",\n[";
			json_script_string(out, place, Encoding::Utf8);
			out += ",[";
		}
		write_entry(group.entries[e], numbers[e], !any);
		out_write(out.data(), out.size());
		setup.counts.written++;
		any = true;
	}
	// The missing things that an entry of the page calls.
	for (size_t t = 0; t < thing_count; t++) {
		if (!things.holders[t].empty() || things.callers[t].empty() ||
		    !slot_held_by_files(thing_kind(t), thing_slot(t)))
			continue;
		for (size_t c : things.callers[t])
			if (numbers[c] >= 0) {
				missing++;
				break;
			}
	}
	if (any) {
		out.clear();
		out += "\n],[";
		for (size_t i = 0; i < group.files.size(); i++) {
			if (file_numbers[i] < 0)
				continue;
			out += file_numbers[i] == 0 ? "[" : ",[";
			json_script_string(out, group.files[i], Encoding::Utf8);
			out += ',';
			json_script_string(out, kind_word(group.file_kinds[i]));
			out += ']';
		}
		out += "]]";
		out_write(out.data(), out.size());
	}
	clear_place(group);
}

// The walk has left the place: its entries wait behind those of the place
// before it when both are of the same folder (walked again), else that
// place is written first.
void
HtmlForm::place_done(const std::string &, const std::string &)
{
	shown = 0;
	for (const PlaceEntry &entry : here.entries) {
		if (!on_page(entry))
			continue;
		shown |= kinds_held(entry.kind);
		each_call(entry.calls, [this](CallKind kind, const char *) {
			shown |= kind_bit(kind);
		});
	}
	say_held(taking, shown, *this, setup.counts);
	take_place();
}

// Takes the entries of the place the walk is in into the place to be
// written, after writing that first when they are of another folder.
void
HtmlForm::take_place()
{
	if (here.entries.empty())
		return;
	std::string folder = place_of_file(here.files.front());
	if (!group.entries.empty() && folder != place)
		write_place();
	place = folder;
	append_place(group, here);
}

// Ends the page: the last place, the counts, the script.  Where Esc ends
// the run, the entries of the place being walked are the last.  Only the
// first call writes.
void
HtmlForm::end()
{
	if (ended)
		return;
	ended = true;
	take_place();
	write_place();
	out.clear();
	add_number(out, "\n],\"about\":{\"files\":",
	    setup.counts.keyboard_files);
	add_number(out, ",\"missing\":", static_cast<long long>(missing));
	out += setup.counts.trouble ?
	    ",\"trouble\":true}}</script>\n<script>\n" :
	    ",\"trouble\":false}}</script>\n<script>\n";
	out += html_page_script;
	out += "</script>\n</body>\n</html>\n";
	out_write(out.data(), out.size());
}

}  // namespace

std::unique_ptr<EntrySink>
html_form(const FormSetup &setup)
{
	return std::make_unique<HtmlForm>(setup);
}
