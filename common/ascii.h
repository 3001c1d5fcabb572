/*
 * ASCII case folding: names in keyboard files and masks are bytes, and
 * only the ASCII letters have a case.
 */
#pragma once

inline unsigned char
ascii_upper(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') :
	    c;
}

inline char
ascii_lower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
