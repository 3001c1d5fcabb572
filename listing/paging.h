/*
 * Paging: the entries of a form go out through a pager, which with -p
 * fills the screen a page at a time, and otherwise ends the run when Esc
 * is waiting.  An entry is a whole text, so the pager counts its rows
 * before it writes it: no write is ever held or redirected behind the
 * form's back.
 */
#pragma once

#include <string>
#include <string_view>

#include "common/screen_text.h"

class EntrySink;

struct Pager {
	bool pause = false;   // -p: a full page waits for a key
	int lines_on_page = 0;  // screen rows since the last prompt
	int lines = 0, columns = 0;  // the page's size, 0 until read
	EntrySink *frame = nullptr;  // ended where Esc ends the run
	// At a terminal no control character is written: the text goes out
	// as append_for_terminal gives it, and its rows are counted in the
	// characters of a UTF-8 terminal.
	Screen screen = Screen::None;
	std::string shown;  // the text as it goes to the terminal
};

// Where text goes out, whatever the form: at a terminal, shown as it
// may reach it.
std::string_view screen_text(Pager &pager, std::string_view text);

// Writes one entry: with -p after the prompt first, where its rows would
// not fit on this page; then looks at the keyboard.
void page_entry(Pager &pager, std::string_view text);

// Writes a text that is no entry, counting its rows on the page.
void page_text(Pager &pager, std::string_view text, int rows);

// Looks at the keyboard after something that is not written at once: a
// full page waits for a key, and Esc ends the run.
void page_look(Pager &pager);
