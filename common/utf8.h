/*
 * UTF-8 sequences read one character at a time, strictly: text that is
 * not UTF-8 must be told apart from text that is.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The length of the UTF-8 sequence at p (of n bytes), with its character
// in c, or 0 where none begins: no overlong form, no surrogate, nothing
// past U+10FFFF.
inline size_t
utf8_length(const unsigned char *p, size_t n, uint32_t &c)
{
	if (n == 0)
		return 0;
	size_t length = p[0] < 0x80 ? 1 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 :
	    p[0] >= 0xE0 && p[0] < 0xF0 ? 3 : p[0] >= 0xF0 && p[0] < 0xF5 ?
	    4 : 0;
	if (length == 0 || length > n)
		return 0;
	static constexpr uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
	c = length == 1 ? p[0] : p[0] & (0x7F >> length);
	for (size_t i = 1; i < length; i++) {
		if ((p[i] & 0xC0) != 0x80)
			return 0;
		c = c << 6 | (p[i] & 0x3F);
	}
	if (c < lowest[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
		return 0;
	return length;
}
