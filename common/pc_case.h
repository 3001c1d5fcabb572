/*
 * Names read as a PC reads them: UTF-8 text one character at a time, a
 * letter's case ignored for ASCII and for the letters of code page 437
 * beyond it (the accented Latin ones and the Greek ones).
 */
#pragma once

#include <cstdint>

// The character at s in UTF-8, s moved past it.  A byte that starts no
// character is a character of its own, above Unicode, so that it is
// equal only to itself.
inline uint32_t
next_char(const unsigned char *&s)
{
	unsigned char b = *s++;
	int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 :
	    b >= 0xC2 && b < 0xE0 ? 1 : 0;
	if (more == 0)
		return b < 0x80 ? b : 0x110000 + b;
	uint32_t c = b & (0x3F >> more);
	for (int k = 0; k < more; k++) {
		if ((s[k] & 0xC0) != 0x80)
			return 0x110000 + b;
		c = c << 6 | (s[k] & 0x3F);
	}
	s += more;
	return c;
}

// The letters with two cases that code page 437 holds are ASCII's, the
// Latin ones of U+00C0 to U+00FF and the Greek ones; these two give a
// letter's other case, and any other character as it is.
inline uint32_t
lower_letter(uint32_t c)
{
	if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
	    (c >= 0x391 && c <= 0x3A9 && c != 0x3A2))
		return c + 0x20;
	return c;
}

inline uint32_t
upper_letter(uint32_t c)
{
	if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
	    (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2))
		return c - 0x20;
	if (c == 0xFF)
		return 0x178;  // ÿ, Ÿ
	if (c == 0x3C2)
		return 0x3A3;  // final sigma, Σ
	return c;
}

// Whether two names in UTF-8 are the same, ignoring the case of letters.
inline bool
same_name(const char *a, const char *b)
{
	auto s = reinterpret_cast<const unsigned char *>(a);
	auto t = reinterpret_cast<const unsigned char *>(b);
	while (*s != 0 && *t != 0)
		if (upper_letter(next_char(s)) != upper_letter(next_char(t)))
			return false;
	return *s == *t;
}
