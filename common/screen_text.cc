/*
 * Text as a terminal shows it.  The row count errs on the side of more
 * rows: a terminal moves a tab no further than its last column, and a
 * byte of a UTF-8 character after the first takes no column at all.
 */
#include "common/screen_text.h"

#include <cstddef>

constexpr size_t tab_stop = 8;

// The rows of one line of width columns.
static long
line_rows(size_t width, size_t columns)
{
	return width == 0 ? 1 : static_cast<long>((width - 1) / columns + 1);
}

int
screen_rows(std::string_view text, int columns, int most)
{
	size_t wide = columns < 1 ? 1 : static_cast<size_t>(columns);
	long rows = 0;
	size_t width = 0;
	for (size_t i = 0; i < text.size() && rows < most; i++) {
		if (text[i] == '\n') {
			rows += line_rows(width, wide);
			width = 0;
		} else if (text[i] == '\t') {
			width = (width / tab_stop + 1) * tab_stop;
		} else {
			width++;
		}
	}
	if (width > 0)
		rows += line_rows(width, wide);
	return rows < most ? static_cast<int>(rows) : most;
}

void
append_shown(std::string &into, std::string_view text, bool utf8)
{
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		unsigned char next = i + 1 < text.size() ?
		    static_cast<unsigned char>(text[i + 1]) : 0;
		if (is_control_byte(c)) {
			into += '?';
		} else if (utf8 && c == 0xC2 && next >= 0x80 && next <= 0x9F) {
			into += '?';
			i++;
		} else {
			into += static_cast<char>(c);
		}
	}
}
