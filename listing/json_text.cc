/*
 * JSON strings and CSV fields of bytes.  A byte 0x80-0xFF of an entry's
 * name is written as the UTF-8 of the character of the same number; a path is UTF-8 text,
 * each byte of it that is not part of a valid UTF-8 sequence U+FFFD.
 * Control characters, and for a script element the bytes that HTML reads
 * as markup or takes for controls, are written as \u escapes.
 */
#include "listing/json_text.h"

#include <cstdio>
#include <string>


static bool
needs_escape(unsigned char c, bool in_script)
{
	if (c < 0x20 || c == 0x7F)
		return true;
	return in_script && (c == '<' || c == '>' || c == '&' ||
	    (c >= 0x80 && c <= 0x9F));
}

// The length of the valid UTF-8 sequence at the start of text, or 0: no
// overlong forms, surrogates or values above U+10FFFF.
static size_t
utf8_length(std::string_view text)
{
	auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
	unsigned char c = at(0);
	if (c < 0x80)
		return 1;
	size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 :
	    c >= 0xF0 && c <= 0xF4 ? 4 : 0;
	if (n == 0 || text.size() < n)
		return 0;
	for (size_t i = 1; i < n; i++)
		if ((at(i) & 0xC0) != 0x80)
			return 0;
	unsigned char second = at(1);
	if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
	    (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
		return 0;
	return n;
}

bool
valid_utf8(std::string_view text)
{
	for (size_t n; !text.empty(); text.remove_prefix(n))
		if ((n = utf8_length(text)) == 0)
			return false;
	return true;
}

std::string
field_text(std::string_view bytes, Encoding form)
{
	std::string text;
	while (!bytes.empty()) {
		unsigned char c = static_cast<unsigned char>(bytes[0]);
		size_t n = form == Encoding::Utf8 ? utf8_length(bytes) : 1;
		if (c < 0x80 || n > 1) {
			text.append(bytes.substr(0, n));
		} else if (form == Encoding::Keyboard) {
			text += static_cast<char>(0xC0 | c >> 6);
			text += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			text += "\xEF\xBF\xBD";  // U+FFFD
			n = 1;
		}
		bytes.remove_prefix(n);
	}
	return text;
}

// Appends text as a JSON string: its bytes 0x80-0xFF as characters of
// the same number or, for utf8 text, as they are, but for the C1 controls
// U+0080-U+009F, which a script element escapes.
static void
add_json_string(std::string &out, std::string_view text, bool in_script,
    bool utf8)
{
	out += '"';
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		unsigned char next = i + 1 < text.size() ?
		    static_cast<unsigned char>(text[i + 1]) : 0;
		if (utf8 && c == 0xC2 && next >= 0x80 && next <= 0x9F) {
			c = next;
			i++;
		} else if (utf8 && c >= 0x80) {
			out += text[i];
			continue;
		}
		if (c == '"' || c == '\\') {
			out += '\\';
			out += static_cast<char>(c);
		} else if (needs_escape(c, in_script)) {
			char buf[8];
			std::snprintf(buf, sizeof buf, "\\u%04x", c);
			out += buf;
		} else {
			add_character(out, c);
		}
	}
	out += '"';
}

void
add_character(std::string &out, unsigned char c)
{
	if (c < 0x80) {
		out += static_cast<char>(c);
		return;
	}
	out += static_cast<char>(0xC0 | c >> 6);
	out += static_cast<char>(0x80 | (c & 0x3F));
}

void
json_string(std::string &out, std::string_view text, Encoding form)
{
	if (form == Encoding::Utf8)
		add_json_string(out, field_text(text, form), false, true);
	else
		add_json_string(out, text, false, false);
}

void
json_script_string(std::string &out, std::string_view text, Encoding form)
{
	if (form == Encoding::Utf8)
		add_json_string(out, field_text(text, form), true, true);
	else
		add_json_string(out, text, true, false);
}

void
csv_field(std::string &out, std::string_view bytes, const char *after,
    Encoding form)
{
	std::string text = field_text(bytes, form);
	if (text.find_first_of(",\"\r\n") == std::string::npos) {
		out += text;
	} else {
		out += '"';
		for (char c : text) {
			if (c == '"')
				out += '"';
			out += c;
		}
		out += '"';
	}
	out += after;
}
