/*
 * Paging.
 *
 * The keyboard is looked at right after each entry: with -p, a full page
 * waits for a key; otherwise a waiting Esc ends the run.  A page is the
 * terminal's height less the prompt's rows, read again at every prompt,
 * or 24 lines where no height is known.  With -p the rows an entry takes
 * at the terminal's width (80 where not known) are counted before it is
 * written: an entry that would not fit on the page waits for the next one.
 * At a terminal, whatever the form, a control character is shown as '?'
 * rather than let act.
 */
#include "listing/paging.h"

#include <cstdio>

#include "common/output.h"
#include "common/screen_text.h"
#include "files/entry_sink.h"
#include "platform/keyboard.h"

constexpr int default_page_lines = 24;
constexpr int default_page_columns = 80;
constexpr int most_page_lines = 10000;

static const char page_prompt_text[] =
    "-- press any key to continue or <esc> to stop --";

// Ends the run after Esc: the form's end, the message, then status 1
// through the normal exit, which flushes standard output.
[[noreturn]] static void
abort_on_escape(Pager &pager)
{
	if (pager.frame != nullptr)
		pager.frame->end();  // a page ends where the run stopped
	out_flush();
	std::fputs("program aborted by <esc>\n", stderr);
	finish(1);
}

// The rows less those of the prompt, which takes more than one on a
// terminal narrower than itself.
static void
read_page_size(Pager &pager)
{
	if (pager.lines != 0)
		return;
	int rows = terminal_rows();
	int columns = terminal_columns();
	pager.columns = columns <= 0 ? default_page_columns : columns;
	int left = rows - screen_rows(page_prompt_text, pager.columns,
	    most_page_lines);
	pager.lines = rows <= 0 ? default_page_lines : left < 1 ? 1 :
	    left > most_page_lines ? most_page_lines : left;
}

static void
page_prompt(Pager &pager)
{
	out_flush();
	pager.lines_on_page = 0;
	pager.lines = pager.columns = 0;
	int key = prompt_key(page_prompt_text);
	if (key == 0)
		key = read_key();  // the second half of an extended key
	std::fputs("\n", stderr);
	if (key == key_escape)
		abort_on_escape(pager);
}

static void
count_lines(Pager &pager, int n)
{
	pager.lines_on_page += n;
}

void
page_look(Pager &pager)
{
	if (pager.pause) {
		read_page_size(pager);
		if (pager.lines_on_page >= pager.lines) {
			page_prompt(pager);
			return;
		}
	}
	if (key_waiting() && read_key() == key_escape)
		abort_on_escape(pager);
}

std::string_view
screen_text(Pager &pager, std::string_view text)
{
	if (pager.screen == Screen::None)
		return text;
	pager.shown.clear();
	append_for_terminal(pager.shown, text, true);
	return pager.shown;
}

void
page_text(Pager &pager, std::string_view text, int rows)
{
	text = screen_text(pager, text);
	out_write(text.data(), text.size());
	count_lines(pager, rows);
}

void
page_entry(Pager &pager, std::string_view text)
{
	text = screen_text(pager, text);
	bool utf8 = pager.screen == Screen::Utf8;
	if (pager.pause) {
		read_page_size(pager);
		int rows = screen_rows(text, pager.columns, most_page_lines,
		    utf8);
		if (pager.lines_on_page > 0 &&
		    pager.lines_on_page + rows > pager.lines) {
			page_prompt(pager);
			read_page_size(pager);
			rows = screen_rows(text, pager.columns,
			    most_page_lines, utf8);
		}
		out_write(text.data(), text.size());
		count_lines(pager, rows);
	} else {
		out_write(text.data(), text.size());
	}
	page_look(pager);
}
