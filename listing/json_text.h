/*
 * Text as JSON strings, for the data forms and for the data block of the
 * HTML page.  Names and paths are bytes: each byte 0x80-0xFF stands for
 * the character of the same number, so every string parses whatever the
 * bytes.
 */
#pragma once

#include <string_view>

// Writes text as a JSON string on standard output; control characters
// are escaped.
void json_string(std::string_view text);

// The same, safe inside an HTML script element and valid in an HTML
// page: "<", ">", "&" and the characters 0x80-0x9F are escaped too, so
// no text can end the element or open a comment.
void json_script_string(std::string_view text);

// Writes a byte as the UTF-8 of the character of the same number.
void out_character(unsigned char c);
