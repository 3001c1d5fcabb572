/*
 * Windows: the program's text is UTF-8, the system's wide-character
 * interfaces take UTF-16.  The platform code for Windows converts at that
 * boundary, and only there.
 */
#pragma once

#include <string>

// A character that the other encoding cannot hold (a byte that is not
// UTF-8, a lone surrogate) becomes U+FFFD.
std::wstring wide_text(const std::string &utf8);
std::string utf8_text(const wchar_t *wide);
