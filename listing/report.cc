/*
 * The match listing.
 *
 * A style whose detail says "empty" holds no data and is dropped before
 * anything is printed for it.  The keyboard is looked at right after each
 * printed line: with -p, a full page waits for a key; otherwise a waiting
 * Esc ends the run.  A page is the terminal's height less the prompt's
 * rows, read again at every prompt, or 24 lines where no height is known.
 * With -p each entry is held back until the rows it takes at the
 * terminal's width (80 where not known) are counted: an entry that would
 * not fit on the page waits for the next one.
 *
 * A listing line is one entry, so the control characters of its path are
 * shown as '?'; those of its name too when standard output is a terminal,
 * where they would act on the screen.
 *
 * The entries go out in one of three forms: the listing, tab-separated
 * under a two-line heading; CSV (RFC 4180) under a header row; or JSON
 * Lines, one object an entry.
 */
#include "listing/report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/output.h"
#include "common/state.h"
#include "listing/calls.h"
#include "listing/details.h"
#include "listing/html.h"
#include "listing/json_text.h"
#include "listing/screen_text.h"
#include "listing/links.h"
#include "listing/records.h"
#include "platform/keyboard.h"
#include "platform/process.h"

constexpr int default_page_lines = 24;
constexpr int default_page_columns = 80;
constexpr int most_page_lines = 10000;  // lines_on_page is 16-bit

// Where the entry sits on the keyboard: U2, A45, D23, Dr7, BSQ0, S9.
void
location_label(FileKind kind, int index, char (&label)[24])
{
	label[0] = '\0';
	switch (kind) {
	case FileKind::Style:
		std::snprintf(label, sizeof label, "U%d", index + 1);
		break;
	case FileKind::Arrangement:
		std::snprintf(label, sizeof label, "A%d%d", index / 8 + 1,
		    index % 8 + 1);
		break;
	case FileKind::ProgramSet:
		if (index < bank_d_entries)
			std::snprintf(label, sizeof label, "D%d%d",
			    index / 8 + 1, index % 8 + 1);
		else
			std::snprintf(label, sizeof label, "Dr%d",
			    index - bank_d_entries + first_drum_kit);
		break;
	case FileKind::BackingSequence:
		std::snprintf(label, sizeof label, "BSQ%d", index);
		break;
	case FileKind::Song:
		std::snprintf(label, sizeof label, "S%d", index);
		break;
	default:
		break;
	}
}

const char *
kind_word(FileKind kind)
{
	switch (kind) {
	case FileKind::ProgramSet:
		return "program set";
	case FileKind::Style:
		return "style";
	case FileKind::Arrangement:
		return "arrangement";
	case FileKind::BackingSequence:
		return "backing sequence";
	case FileKind::Song:
		return "song";
	default:
		return "";
	}
}

static void
count_lines(int n)
{
	search_state.lines_on_page =
	    static_cast<int16_t>(search_state.lines_on_page + n);
}

// The size of a page, read anew after every prompt.
struct Page {
	int lines, columns;  // 0 when not yet read
};
static Page page_now;

// Ends the run after Esc: the message, then status 1 through the normal
// exit, which flushes standard output.
[[noreturn]] static void
abort_on_escape()
{
	report_end();  // a page ends where the run stopped
	out_flush();
	std::fputs("program aborted by <esc>\n", stderr);
	finish(1);
}

static const char page_prompt_text[] =
    "-- press any key to continue or <esc> to stop --";

// The rows less those of the prompt, which takes more than one on a
// terminal narrower than itself.
static const Page &
page()
{
	if (page_now.lines == 0) {
		int rows = terminal_rows();
		int columns = terminal_columns();
		page_now.columns = columns <= 0 ? default_page_columns :
		    columns;
		int left = rows - screen_rows(page_prompt_text,
		    page_now.columns, most_page_lines);
		page_now.lines = rows <= 0 ? default_page_lines :
		    left < 1 ? 1 : left > most_page_lines ? most_page_lines :
		    left;
	}
	return page_now;
}

static void
page_prompt()
{
	out_flush();
	search_state.lines_on_page = 0;
	page_now = {};
	int key = prompt_key(page_prompt_text);
	if (key == 0)
		key = read_key();  // the second half of an extended key
	std::fputs("\n", stderr);
	if (key == key_escape)
		abort_on_escape();
}

static void
look_at_keyboard()
{
	if (search_state.pause_flag && search_state.lines_on_page >= page().lines)
		page_prompt();
	else if (key_waiting() && read_key() == key_escape)
		abort_on_escape();
}

// The name as data: up to a zero byte, without the padding.
static std::string_view
bare_name(const char *name, long length)
{
	size_t n = 0;
	while (n < static_cast<size_t>(length) && name[n] != '\0')
		n++;
	while (n > 0 && name[n - 1] == ' ')
		n--;
	return {name, n};
}

void
csv_field(std::string_view bytes, const char *after, Encoding form)
{
	std::string text = field_text(bytes, form);
	if (text.find_first_of(",\"\r\n") == std::string::npos) {
		out_write(text.data(), text.size());
	} else {
		out_puts("\"");
		for (char c : text)
			out_write(c == '"' ? "\"\"" : &c, c == '"' ? 2 : 1);
		out_puts("\"");
	}
	out_puts(after);
}

static const char csv_header[] =
    "name,location,file,kind,detail,style,arrangement,programs\r\n";

static void
print_csv(std::string_view name, const char *location, const char *path,
    FileKind kind, const char *detail, const EntryCalls &calls)
{
	csv_field(name, ",", Encoding::Keyboard);
	csv_field(location, ",");
	csv_field(path, ",");
	csv_field(kind_word(kind), ",");
	csv_field(detail, ",");
	csv_field(calls.style, ",");
	csv_field(calls.arrangement, ",");
	std::string programs;
	for (int i = 0; i < calls.program_count; i++) {
		if (i > 0)
			programs += ' ';
		programs += calls.programs[i];
	}
	csv_field(programs, "\r\n");
}

// The bytes in base64 (RFC 4648), as a JSON string.
static void
json_base64(std::string_view bytes)
{
	static const char digits[] =
	    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	for (size_t i = 0; i < bytes.size(); i += 3) {
		size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
		uint32_t group = 0;
		for (size_t k = 0; k < 3; k++)
			group = group << 8 | (k < n ?
			    static_cast<unsigned char>(bytes[i + k]) : 0);
		for (size_t k = 0; k < 4; k++)
			text += k <= n ? digits[group >> (18 - 6 * k) & 0x3F] : '=';
	}
	json_string(text);
}

// A label, or null for none.
static void
json_label(const char *label)
{
	if (label[0] == '\0')
		out_puts("null");
	else
		json_string(label);
}

static void
print_json(std::string_view name, const char *location, const char *path,
    FileKind kind, const char *detail, const EntryCalls &calls)
{
	std::string_view uses = detail;
	bool empty = uses.size() >= 5 && uses.substr(uses.size() - 5) == "empty";
	if (empty)
		uses.remove_suffix(5);
	out_puts("{\"name\":");
	json_string(name, Encoding::Keyboard);
	out_puts(",\"location\":");
	json_string(location);
	out_puts(",\"file\":");
	json_string(path);
	if (!valid_utf8(path)) {
		// The path's own bytes, to open the file by.
		out_puts(",\"file_bytes\":");
		json_base64(path);
	}
	out_puts(",\"kind\":");
	json_string(kind_word(kind));
	out_puts(",\"detail\":");
	json_string(detail);
	out_puts(",\"uses\":[");
	// "uses A11, P11" or "uses U2,D11,D23": the labels between commas.
	if (uses.substr(0, 5) == "uses ") {
		uses.remove_prefix(5);
		for (bool first = true; !uses.empty(); first = false) {
			size_t comma = uses.find(',');
			std::string_view item = uses.substr(0, comma);
			while (!item.empty() && item[0] == ' ')
				item.remove_prefix(1);
			if (!first)
				out_puts(",");
			json_string(item);
			uses = comma == std::string_view::npos ? std::string_view() :
			    uses.substr(comma + 1);
		}
	}
	out_puts(empty ? "],\"empty\":true" : "],\"empty\":false");
	out_puts(",\"style\":");
	json_label(calls.style);
	out_puts(",\"arrangement\":");
	json_label(calls.arrangement);
	out_puts(",\"programs\":[");
	for (int i = 0; i < calls.program_count; i++) {
		out_puts(i == 0 ? "" : ",");
		json_string(calls.programs[i]);
	}
	out_puts("]}\n");
}

static void
print_listing_line(const char *name, const char *location, const char *path,
    const char *detail)
{
	if (search_state.matches_reported == 0) {
		out_printf("%-10.10s\tLoc\tFilename\n", "Name");
		out_printf("%-10.10s\t---\t--------\n", "--------");
	}
	// As "%-10.10s\t%s\t%s\t%s\n" would, without a format to read.
	size_t n = 0;
	while (n < 10 && name[n] != '\0')
		n++;
	std::string line(name, n);
	if (search_state.output_terminal)
		for (char &c : line)
			if (is_control_byte(static_cast<unsigned char>(c)))
				c = '?';
	line.resize(10, ' ');
	line += '\t';
	line += location;
	line += '\t';
	append_shown(line, path, true);
	line += '\t';
	line += detail;
	line += '\n';
	out_write(line.data(), line.size());
}

// Writes an entry held back for paging, after a prompt first when the
// rows it takes do not fit on this page.
static void
show_on_page(const std::string &text)
{
	int rows = screen_rows(text, page().columns, most_page_lines);
	if (search_state.lines_on_page > 0 &&
	    search_state.lines_on_page + rows > page().lines) {
		page_prompt();
		rows = screen_rows(text, page().columns, most_page_lines);
	}
	out_write(text.data(), text.size());
	count_lines(rows);
}

// What is written between the two is one entry of the page: with -p it is
// held back until its rows are counted, and a page that it would overflow
// is closed by the prompt first.
static std::string held_text;

void
page_entry_begin()
{
	if (search_state.pause_flag) {
		held_text.clear();
		out_hold(&held_text);
	}
}

void
page_entry_end()
{
	if (search_state.pause_flag) {
		out_hold(nullptr);
		show_on_page(held_text);
	}
	look_at_keyboard();
}

void
report_start()
{
	// The links write rows of their own, under their own header.
	if (search_state.output_form == OutputForm::Csv &&
	    search_state.links == nullptr) {
		out_puts(csv_header);
		count_lines(1);
	}
}

void
report_match(FileKind kind, const FileRef &file, int index, const char *name,
    long length)
{
	const char *path = file.path;
	EntryRecord record;
	read_entry_record(kind, file, index, record);
	EntryDetail detail;
	entry_detail(record, detail);
	if (kind == FileKind::Style &&
	    std::strstr(detail.text, "empty") != nullptr)
		return;
	EntryCalls calls;
	entry_calls(record, calls);
	if (search_state.links != nullptr) {
		links_add_entry(*search_state.links, kind, path, index, name,
		    length, bare_name(name, length), calls, record.empty);
		return;
	}
	if (search_state.uses != nullptr && !search_state.uses->empty() &&
	    !calls_fit(*search_state.uses, calls))
		return;

	char location[24];
	location_label(kind, index, location);
	if (search_state.output_form == OutputForm::Html) {
		// The page takes every entry, and counts those it shows.
		html_entry({bare_name(name, length), {name, static_cast<size_t>(
		    length > 0 ? length : 0)}, kind, location, path, detail.text,
		    calls});
		look_at_keyboard();
		return;
	}
	page_entry_begin();
	switch (search_state.output_form) {
	case OutputForm::Listing:
		print_listing_line(name, location, path, detail.text);
		break;
	case OutputForm::Csv:
		print_csv(bare_name(name, length), location, path, kind,
		    detail.text, calls);
		break;
	case OutputForm::Json:
		print_json(bare_name(name, length), location, path, kind,
		    detail.text, calls);
		break;
	case OutputForm::Html:
		break;
	}
	search_state.matches_reported++;
	page_entry_end();
}

void
report_begin(const char *mask, int pattern_count, const char *const *patterns,
    const std::vector<CallPattern> &uses)
{
	if (search_state.output_form != OutputForm::Listing)
		data_output();
	if (search_state.output_form == OutputForm::Html)
		html_begin(mask, pattern_count, patterns, uses);
}

void
report_end()
{
	if (search_state.output_form == OutputForm::Html)
		html_end(search_state.korg_files_found, search_state.trouble);
}
