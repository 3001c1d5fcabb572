/*
 * The HTML page.
 *
 * The page is written as the entries come: its head and header first,
 * then the entries as JSON in a data element, place by place, and at the
 * end the counts and the script that shows them.  The script draws the
 * rows that fit the boxes, the first screenfuls at once and the rest as
 * the reader scrolls or prints, so a page of a whole stick opens at once
 * and a keystroke redraws only what is seen.
 *
 * The data is one object:
 *
 *	{"places": [[PLACE, [ENTRY, ...], [[FILE, KIND], ...]], ...],
 *	 "about": {"files": N, "trouble": BOOL}}
 *	ENTRY: [file index, name, label, detail(, match text)]
 *
 * where the match text is there only for a name that holds "*" or that
 * the patterns saw more of than it shows (bytes after a zero byte): the
 * page matches the other names the quick way.  Every text goes
 * through json_script_string, and every text of the header through
 * html_text, so no name or path can become markup.
 */
#include "listing/html.h"

#include <string>
#include <vector>

#include "common/output.h"
#include "listing/json_text.h"
#include "platform/dir.h"

// The page's style sheet and script, from listing/html_page.css and
// listing/html_page.js (see the build).
extern const char html_page_style[];
extern const char html_page_script[];

// The page being written: one a run.
struct HtmlPage {
	bool begun = false;
	bool ended = false;
	bool in_place = false;
	std::string place;  // the path of the place being written
	std::vector<std::string> files;  // its files, in the order met
	std::vector<const char *> kinds;
	size_t entries_in_place = 0;
	size_t places = 0;  // places written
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
html_begin(const char *mask, int pattern_count, const char *const *patterns)
{
	page.begun = true;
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

static void
close_place()
{
	if (!page.in_place)
		return;
	out_puts("\n],[");
	for (size_t i = 0; i < page.files.size(); i++) {
		out_puts(i == 0 ? "[" : ",[");
		json_script_string(page.files[i]);
		out_puts(",");
		json_script_string(page.kinds[i]);
		out_puts("]");
	}
	out_puts("]]");
	page.in_place = false;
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

static void
open_place(std::string_view place)
{
	out_puts(page.places++ == 0 ? "\n[" : ",\n[");
	json_script_string(place);
	out_puts(",[");
	page.place = place;
	page.files.clear();
	page.kinds.clear();
	page.entries_in_place = 0;
	page.in_place = true;
}

// The index of the entry's file among its place's, added if new.
static size_t
file_index(const char *path, const char *kind)
{
	if (!page.files.empty() && page.files.back() == path)
		return page.files.size() - 1;
	for (size_t i = 0; i < page.files.size(); i++)
		if (page.files[i] == path)
			return i;
	page.files.push_back(path);
	page.kinds.push_back(kind);
	return page.files.size() - 1;
}

void
html_entry(const HtmlEntry &entry)
{
	std::string_view place = place_of(entry.path);
	if (!page.in_place || place != page.place) {
		close_place();
		open_place(place);
	}
	size_t file = file_index(entry.path, entry.kind);
	out_puts(page.entries_in_place++ == 0 ? "\n[" : ",\n[");
	out_printf("%zu,", file);
	json_script_string(entry.name);
	out_puts(",");
	json_script_string(entry.label);
	out_puts(",");
	json_script_string(entry.detail);
	if (entry.match_text.size() > entry.name.size() ||
	    entry.name.find('*') != std::string_view::npos) {
		out_puts(",");
		json_script_string(entry.match_text);
	}
	out_puts("]");
}

void
html_end(uint32_t keyboard_files, bool trouble)
{
	if (!page.begun || page.ended)
		return;
	page.ended = true;
	close_place();
	out_printf("\n],\"about\":{\"files\":%lu,\"trouble\":%s}}</script>\n"
	    "<script>\n", static_cast<unsigned long>(keyboard_files),
	    trouble ? "true" : "false");
	out_puts(html_page_script);
	out_puts("</script>\n</body>\n</html>\n");
}
