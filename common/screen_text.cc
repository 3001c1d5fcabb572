/*
 * Text as a terminal shows it.  The row count errs on the side of more
 * rows: a terminal moves a tab no further than its last column, and a
 * character of three or four UTF-8 bytes is taken to be a wide one.
 */
#include "common/screen_text.h"

#include <cstddef>

#include "common/utf8.h"

constexpr size_t tab_stop = 8;

// The rows of one line of width columns.
static long
line_rows(size_t width, size_t columns)
{
	return width == 0 ? 1 : static_cast<long>((width - 1) / columns + 1);
}

// The bytes of the UTF-8 character at the start of text, or 0.
static size_t
character_length(std::string_view text)
{
	uint32_t c;
	return utf8_length(reinterpret_cast<const unsigned char *>(
	    text.data()), text.size(), c);
}

int
screen_rows(std::string_view text, int columns, int most, bool utf8)
{
	size_t wide = columns < 1 ? 1 : static_cast<size_t>(columns);
	long rows = 0;
	size_t width = 0;
	for (size_t i = 0; i < text.size() && rows < most; i++) {
		size_t n = utf8 && static_cast<unsigned char>(text[i]) >= 0x80 ?
		    character_length(text.substr(i)) : 0;
		if (text[i] == '\n') {
			rows += line_rows(width, wide);
			width = 0;
		} else if (text[i] == '\t') {
			width = (width / tab_stop + 1) * tab_stop;
		} else if (n > 1) {
			width += n == 2 ? 1 : 2;
			i += n - 1;
		} else {
			width++;
		}
	}
	if (width > 0)
		rows += line_rows(width, wide);
	return rows < most ? static_cast<int>(rows) : most;
}

// Whether the text at i begins with a C1 control in UTF-8 (C2 80-C2 9F).
static bool
utf8_c1_at(std::string_view text, size_t i)
{
	unsigned char next = i + 1 < text.size() ?
	    static_cast<unsigned char>(text[i + 1]) : 0;
	return static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 &&
	    next <= 0x9F;
}

void
append_shown(std::string &into, std::string_view text, bool utf8)
{
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		if (is_control_byte(c)) {
			into += '?';
		} else if (utf8 && utf8_c1_at(text, i)) {
			into += '?';
			i++;
		} else {
			into += static_cast<char>(c);
		}
	}
}

void
append_for_terminal(std::string &into, std::string_view text, bool layout)
{
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		size_t n = c >= 0x80 ? character_length(text.substr(i)) : 1;
		if (layout && (c == '\t' || c == '\n' || c == '\r')) {
			into += static_cast<char>(c);
		} else if (is_control_byte(c) || utf8_c1_at(text, i) ||
		    (n == 0 && c <= 0x9F)) {
			into += '?';
			i += n > 1 ? n - 1 : 0;
		} else if (n > 1) {
			into.append(text.substr(i, n));
			i += n - 1;
		} else {
			into += static_cast<char>(c);
		}
	}
}

void
append_name_shown(std::string &into, std::string_view name, Screen screen)
{
	if (screen == Screen::None) {
		into.append(name);
		return;
	}
	for (unsigned char c : name) {
		if (is_control_byte(c) || (c >= 0x80 && c <= 0x9F)) {
			into += '?';
		} else if (c >= 0xA0 && screen == Screen::Utf8) {
			into += static_cast<char>(0xC0 | c >> 6);
			into += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			into += static_cast<char>(c);
		}
	}
}
