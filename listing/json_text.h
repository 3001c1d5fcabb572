/*
 * Text as JSON strings, for the data forms and for the data block of the
 * HTML page, as CSV fields, and the UTF-8 text of CSV and JSON fields.
 */
#pragma once

#include <string>
#include <string_view>

// How the bytes of a field are read as text for CSV and JSON, which are
// UTF-8.  An entry name is the keyboard's bytes, 0x80-0xFF standing for
// the characters of the same number; a path, as every other field, is
// UTF-8, each byte of it that is not part of a valid UTF-8 sequence
// standing for U+FFFD.
enum class Encoding { Keyboard, Utf8 };

// The field's text in UTF-8.
std::string field_text(std::string_view bytes, Encoding form);

// Whether text is valid UTF-8: no overlong forms, surrogates or values
// above U+10FFFF.
bool valid_utf8(std::string_view text);

// Appends text as a JSON string to out; control characters are escaped,
// so every string parses whatever the bytes.
void json_string(std::string &out, std::string_view text,
    Encoding form = Encoding::Utf8);

// As json_string, safe inside an HTML script element and valid in an
// HTML page: "<", ">", "&" and the characters U+0080-U+009F are escaped
// too, so no text can end the element or open a comment.  Its default is
// a name's bytes.
void json_script_string(std::string &out, std::string_view text,
    Encoding form = Encoding::Keyboard);

// Appends text as a field of CSV (RFC 4180), quoted where it must be, and
// after it.
void csv_field(std::string &out, std::string_view text, const char *after,
    Encoding form = Encoding::Utf8);

// Appends a byte as the UTF-8 of the character of the same number.
void add_character(std::string &out, unsigned char c);
