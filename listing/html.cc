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
 * call leads to; those that fit the patterns and --uses are written:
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
 * the page leaves out, and nothing when the keyboard carries it itself:
 * "sU1=4 pD57! pA11".  CALLERS is 0 for an entry that holds nothing, else
 * the number of entries of its place that call it, then the numbers of
 * those on the page; a thing held twice (two program sets) has its list
 * once, and its other holders -1 less the number of the first instead,
 * so that the page grows with the calls, not with holders times callers.  The match text is there only for a name that holds
 * "*" or that the patterns saw more of than it shows (bytes after a zero
 * byte): the page matches the other names the quick way.
 *
 * Every text goes through json_script_string, and every text of the
 * header through html_text, so no name or path can become markup.
 */
#include "listing/html.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/output.h"
#include "common/state.h"
#include "listing/json_text.h"
#include "listing/report.h"
#include "platform/dir.h"
#include "search/match.h"

// The page's style sheet and script, from listing/html_page.css and
// listing/html_page.js (see the build).
extern const char html_page_style[];
extern const char html_page_script[];

// An entry of the place being walked.
struct PageEntry {
	std::string name, slot, label, detail;
	FileKind kind;
	size_t file;  // of the place's files
	EntryCalls calls;
	long number;  // on the page, in its place, or -1 when left out
};

// The page being written: one a run.
struct HtmlPage {
	bool begun = false;
	bool ended = false;
	int pattern_count = 0;
	const char *const *patterns = nullptr;
	std::vector<CallPattern> uses;
	std::string place;  // the path of the place being walked
	std::vector<std::string> files;  // its files, in the order met
	std::vector<FileKind> file_kinds;
	std::vector<PageEntry> entries;  // its entries
	size_t places = 0;  // places written
	unsigned long missing = 0;  // missing things called from the page
};

static HtmlPage page;

// Text for an HTML text or attribute value: markup characters as
// references, bytes 0x80-0xFF as the characters of the same number, and
// controls, which a page may not hold, as U+FFFD.
static void
html_text(std::string_view text)
{
	for (unsigned char c : text) {
		switch (c) {
		case '&':
			out_puts("&amp;");
			continue;
		case '<':
			out_puts("&lt;");
			continue;
		case '>':
			out_puts("&gt;");
			continue;
		case '"':
			out_puts("&quot;");
			continue;
		case '\'':
			out_puts("&#39;");
			continue;
		default:
			break;
		}
		if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
			out_puts("\xEF\xBF\xBD");
		else
			out_character(c);
	}
}

void
html_begin(const char *mask, int pattern_count, const char *const *patterns,
    const std::vector<CallPattern> &uses)
{
	page.begun = true;
	page.pattern_count = pattern_count;
	page.patterns = patterns;
	page.uses = uses;
	out_puts("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
	    "<meta charset=\"utf-8\">\n"
	    "<meta name=\"viewport\" content=\"width=device-width, "
	    "initial-scale=1\">\n"
	    // Nothing may be fetched: the page is all there is.
	    "<meta http-equiv=\"Content-Security-Policy\" content=\""
	    "default-src 'none'; script-src 'unsafe-inline'; "
	    "style-src 'unsafe-inline'; img-src data:\">\n"
	    "<link rel=\"icon\" href=\"data:,\">\n<title>");
	html_text(mask);
	out_puts(" \xE2\x80\x93 nomsek</title>\n<style>\n");
	out_puts(html_page_style);
	out_puts("</style>\n</head>\n<body>\n<header>\n"
	    "<h1>Keyboard entries of <code>");
	html_text(mask);
	out_puts("</code></h1>\n<p id=\"searched\">");
	if (pattern_count == 0) {
		out_puts("Every name");
	} else {
		out_puts("Names fitting");
		for (int i = 0; i < pattern_count; i++) {
			out_puts(" <code>");
			html_text(patterns[i]);
			out_puts("</code>");
		}
	}
	out_puts(". Made by nomsek " NOMSEK_VERSION ".</p>\n"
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
	    "{\"places\":[");
}

// Where a thing stands among all things: kind, then slot.
static size_t
thing_at(CallKind kind, int slot)
{
	return static_cast<size_t>(kind) * slot_count + static_cast<size_t>(slot);
}

constexpr size_t things = 3 * slot_count;

// The thing an entry holds: at a slot that files hold, in a file of the
// kind that holds such things.
static bool
held_thing(const PageEntry &entry, size_t &thing)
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
	if (entry.label.size() >= sizeof(CallLabel))
		return false;
	int slot = slot_number(kind, entry.label.c_str());
	if (slot < 0 || !slot_held_by_files(kind, slot))
		return false;
	thing = thing_at(kind, slot);
	return true;
}

// Calls fn(kind, label) for each call of the entry: its arrangement, its
// style, its programs, as the detail names them.
template <typename Fn>
static void
each_call(const EntryCalls &calls, Fn fn)
{
	if (calls.arrangement[0] != '\0')
		fn(CallKind::Arrangement, calls.arrangement);
	if (calls.style[0] != '\0')
		fn(CallKind::Style, calls.style);
	for (int i = 0; i < calls.program_count; i++)
		fn(CallKind::Program, calls.programs[i]);
}

// Whether the page shows the entry: its name fits a pattern, and it calls
// a thing that fits a --uses pattern.
static bool
on_page(const PageEntry &entry)
{
	bool fits = page.pattern_count == 0;
	for (int i = 0; i < page.pattern_count && !fits; i++)
		fits = match_name(entry.slot.data(),
		    static_cast<long>(entry.slot.size()), page.patterns[i],
		    static_cast<long>(std::strlen(page.patterns[i]))) != 0;
	return fits && (page.uses.empty() || calls_fit(page.uses, entry.calls));
}

// A number of the data, after the text before.
static void
out_number(const char *before, long long n)
{
	out_puts(before);
	out_puts(std::to_string(n).c_str());
}

// A call as the data gives it: "pD11=3", "pD57!", "pD11~", "sP11".
static void
add_call(std::string &text, const std::vector<std::vector<size_t>> &holders,
    CallKind kind, const char *label)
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
	const std::vector<size_t> &h = holders[thing_at(kind, slot)];
	for (size_t e : h)
		if (page.entries[e].number >= 0) {
			text += '=' + std::to_string(page.entries[e].number);
			return;
		}
	if (!h.empty())
		text += '~';
	else if (slot_held_by_files(kind, slot))
		text += '!';
}

// Of a place's things: the entries that hold each, those that call it,
// and the number of the entry on the page that lists its callers, or -1.
struct Things {
	std::vector<std::vector<size_t>> holders, callers;
	std::vector<long> listed_by;
};

static void
write_entry(const PageEntry &entry, bool first, Things &things_here)
{
	const std::vector<std::vector<size_t>> &holders = things_here.holders;
	const std::vector<std::vector<size_t>> &callers = things_here.callers;
	out_puts(first ? "\n[" : ",\n[");
	out_number("", static_cast<long long>(entry.file));
	out_puts(",");
	json_script_string(entry.name);
	out_puts(",");
	json_script_string(entry.label);
	out_puts(",");
	std::string calls;
	each_call(entry.calls, [&](CallKind kind, const char *label) {
		add_call(calls, holders, kind, label);
	});
	json_script_string(calls);
	out_puts(",");
	size_t thing;
	if (!held_thing(entry, thing)) {
		out_puts("0");
	} else if (things_here.listed_by[thing] >= 0) {
		out_number("[", static_cast<long long>(callers[thing].size()));
		out_number(",", -1 - things_here.listed_by[thing]);
		out_puts("]");
	} else {
		things_here.listed_by[thing] = entry.number;
		out_number("[", static_cast<long long>(callers[thing].size()));
		for (size_t c : callers[thing])
			if (page.entries[c].number >= 0)
				out_number(",", page.entries[c].number);
		out_puts("]");
	}
	std::string_view detail = entry.detail;
	bool empty = detail.size() >= 5 &&
	    detail.substr(detail.size() - 5) == "empty";
	out_puts(empty ? ",1" : ",0");
	// The match text, where the quick way of matching would not do.
	std::string_view match = entry.slot;
	while (!match.empty() && match.back() == '\0')
		match.remove_suffix(1);
	if (match.size() > entry.name.size() ||
	    entry.name.find('*') != std::string::npos) {
		out_puts(",");
		json_script_string(match);
	}
	out_puts("]");
}

// Writes the place the walk has left: the entries on the page, with what
// their calls lead to and who calls what they hold, then its files.
static void
write_place()
{
	if (page.entries.empty())
		return;
	Things here{std::vector<std::vector<size_t>>(things),
	    std::vector<std::vector<size_t>>(things), std::vector<long>(things, -1)};
	std::vector<std::vector<size_t>> &holders = here.holders;
	std::vector<std::vector<size_t>> &callers = here.callers;
	long shown = 0;
	for (size_t e = 0; e < page.entries.size(); e++) {
		PageEntry &entry = page.entries[e];
		entry.number = on_page(entry) ? shown++ : -1;
		size_t thing;
		if (held_thing(entry, thing))
			holders[thing].push_back(e);
		each_call(entry.calls, [&](CallKind kind, const char *label) {
			int slot = slot_number(kind, label);
			if (slot >= 0)
				callers[thing_at(kind, slot)].push_back(e);
		});
	}
	bool any = false;
	for (const PageEntry &entry : page.entries) {
		if (entry.number < 0)
			continue;
		if (!any) {
			out_puts(page.places++ == 0 ? "\n[" : ",\n[");
			json_script_string(page.place, Encoding::Utf8);
			out_puts(",[");
		}
		write_entry(entry, !any, here);
		search_state.matches_reported++;
		any = true;
	}
	// The missing things that an entry of the page calls.
	for (size_t t = 0; t < things; t++) {
		if (!holders[t].empty() || callers[t].empty() ||
		    !slot_held_by_files(static_cast<CallKind>(t / slot_count),
		    static_cast<int>(t % slot_count)))
			continue;
		for (size_t c : callers[t])
			if (page.entries[c].number >= 0) {
				page.missing++;
				break;
			}
	}
	if (any) {
		out_puts("\n],[");
		for (size_t i = 0; i < page.files.size(); i++) {
			out_puts(i == 0 ? "[" : ",[");
			json_script_string(page.files[i], Encoding::Utf8);
			out_puts(",");
			json_script_string(kind_word(page.file_kinds[i]));
			out_puts("]");
		}
		out_puts("]]");
	}
	page.entries.clear();
	page.files.clear();
	page.file_kinds.clear();
}

// The place of a file: its path without the last name and separator, or
// "." for a file of the current folder.
static std::string_view
place_of(std::string_view path)
{
	size_t n = path.size();
	while (n > 0 && !is_path_separator(path[n - 1]))
		n--;
	if (n == 0)
		return ".";
	return path.substr(0, n - 1);
}

void
html_entry(const HtmlEntry &entry)
{
	std::string_view place = place_of(entry.path);
	if (page.entries.empty() || place != page.place) {
		write_place();
		page.place = place;
	}
	if (page.files.empty() || page.files.back() != entry.path) {
		page.files.push_back(entry.path);
		page.file_kinds.push_back(entry.kind);
	}
	page.entries.push_back({std::string(entry.name),
	    std::string(entry.slot), entry.label, entry.detail, entry.kind,
	    page.files.size() - 1, entry.calls, -1});
}

void
html_end(uint32_t keyboard_files, bool trouble)
{
	if (!page.begun || page.ended)
		return;
	page.ended = true;
	write_place();
	out_number("\n],\"about\":{\"files\":", keyboard_files);
	out_number(",\"missing\":", static_cast<long long>(page.missing));
	out_puts(trouble ? ",\"trouble\":true}}</script>\n<script>\n" :
	    ",\"trouble\":false}}</script>\n<script>\n");
	out_puts(html_page_script);
	out_puts("</script>\n</body>\n</html>\n");
}
