/*
 * JSON strings of bytes.  A byte 0x80-0xFF is written as the UTF-8 of
 * the character of the same number; control characters, and for a
 * script element the bytes that HTML reads as markup or takes for
 * controls, as \u escapes.
 */
#include "listing/json_text.h"

#include <cstdio>

#include "common/output.h"

static bool
needs_escape(unsigned char c, bool in_script)
{
	if (c < 0x20 || c == 0x7F)
		return true;
	return in_script && (c == '<' || c == '>' || c == '&' ||
	    (c >= 0x80 && c <= 0x9F));
}

static void
write_json_string(std::string_view text, bool in_script)
{
	out_puts("\"");
	for (unsigned char c : text) {
		char buf[8];
		if (c == '"' || c == '\\') {
			buf[0] = '\\';
			buf[1] = static_cast<char>(c);
			out_write(buf, 2);
		} else if (needs_escape(c, in_script)) {
			std::snprintf(buf, sizeof buf, "\\u%04x", c);
			out_puts(buf);
		} else {
			out_character(c);
		}
	}
	out_puts("\"");
}

void
out_character(unsigned char c)
{
	char buf[2] = {static_cast<char>(c), 0};
	if (c < 0x80) {
		out_write(buf, 1);
		return;
	}
	buf[0] = static_cast<char>(0xC0 | c >> 6);
	buf[1] = static_cast<char>(0x80 | (c & 0x3F));
	out_write(buf, 2);
}

void
json_string(std::string_view text)
{
	write_json_string(text, false);
}

void
json_script_string(std::string_view text)
{
	write_json_string(text, true);
}
