/*
 * Text as a terminal shows it: the rows a text takes at a given width,
 * and control characters replaced so that they show instead of act.
 */
#pragma once

#include <string>
#include <string_view>

// The rows text takes at a terminal columns wide (at least 1): each line,
// ended by "\n", takes one row for every columns columns or part of them,
// and one when it is empty; a tab moves to the next multiple of 8
// columns, every other byte takes one.  Counts up to most and no further.
int screen_rows(std::string_view text, int columns, int most);

// Appends text to into with each control character written as '?': the
// bytes 0x00-0x1F and 0x7F and, in UTF-8 text, the characters
// U+0080-U+009F (the bytes C2 80 to C2 9F), as ls shows them.
void append_shown(std::string &into, std::string_view text, bool utf8);

// Whether byte c is a control character: 0x00-0x1F or 0x7F.
inline bool
is_control_byte(unsigned char c)
{
	return c < 0x20 || c == 0x7F;
}
