/*
 * Text as a terminal shows it: the rows a text takes at a given width,
 * and control characters replaced so that they show instead of act.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where standard output goes: a file or a pipe, which takes the bytes as
// they are; a terminal that shows a byte a character; or one that shows
// UTF-8.
enum class Screen : uint8_t { None, Bytes, Utf8 };

// The rows text takes at a terminal columns wide (at least 1): each line,
// ended by "\n", takes one row for every columns columns or part of them,
// and one when it is empty; a tab moves to the next multiple of 8
// columns.  Every other byte takes one column, or with utf8 each UTF-8
// character does: one of two bytes takes one, a longer one two (it may be
// a wide one).  Counts up to most and no further.
int screen_rows(std::string_view text, int columns, int most,
    bool utf8 = false);

// Appends text to into with each control character written as '?': the
// bytes 0x00-0x1F and 0x7F and, in UTF-8 text, the characters
// U+0080-U+009F (the bytes C2 80 to C2 9F), as ls shows them.
void append_shown(std::string &into, std::string_view text, bool utf8);

// Appends text to into as it may reach a terminal: the control
// characters as append_shown writes them, and each byte 0x80-0x9F that
// is no part of a UTF-8 character as '?' too, since a terminal of a byte
// a character takes it for a C1 control.  With layout, tabs and line ends
// (CR and LF) are kept.
void append_for_terminal(std::string &into, std::string_view text,
    bool layout);

// Appends an entry's name, the keyboard's bytes, as screen shows it: into
// a file or a pipe as it is; at a terminal each control byte (0x00-0x1F,
// 0x7F, 0x80-0x9F) as '?', and at a UTF-8 one each byte 0xA0-0xFF as the
// character of the same number.
void append_name_shown(std::string &into, std::string_view name,
    Screen screen);

// Whether byte c is a control character: 0x00-0x1F or 0x7F.
inline bool
is_control_byte(unsigned char c)
{
	return c < 0x20 || c == 0x7F;
}
