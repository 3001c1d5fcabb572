/*
 * Fuzzes the matcher: the first byte splits the rest of the input into a
 * text and a pattern.  Where the plain recursion is cheap enough (few
 * stars), its answer must be the matcher's.
 */
#include <cstdint>
#include <cstdlib>

#include "search/match.h"

static unsigned char
upper(unsigned char c)
{
	return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// The matching recursion as defined.
static int
reference(const unsigned char *s, long sn, const unsigned char *p, long pn)
{
	if (pn == 0)
		return sn == 0;
	while (pn > 0) {
		if (sn == 0) {
			if (*p != '*')
				return 0;
			p++, pn--;
		} else if (*p == *s || upper(*p) == upper(*s)) {
			p++, pn--, s++, sn--;
		} else if (*p == '#') {
			if (*s < '0' || *s > '9')
				return 0;
			p++, pn--, s++, sn--;
		} else if (*p == '?') {
			if (*s == 0)
				return 0;
			p++, pn--, s++, sn--;
		} else if (*p == '*') {
			p++, pn--;
			if (pn == 0)
				return 1;
			for (;; s++, sn--) {
				if (reference(s, sn, p, pn))
					return 1;
				if (sn == 0)
					break;
			}
			return 0;
		} else {
			return 0;
		}
	}
	return sn <= 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	size_t split = data[0] % size;
	const char *text = reinterpret_cast<const char *>(data + 1);
	long text_length = static_cast<long>(split);
	const char *pattern = text + split;
	long pattern_length = static_cast<long>(size - 1 - split);
	int wild = match_wild(text, text_length, pattern, pattern_length);
	match_name(text, text_length, pattern, pattern_length);
	int stars = 0;
	for (long i = 0; i < pattern_length; i++)
		stars += pattern[i] == '*';
	if (stars <= 5 && text_length <= 24 && reference(
	    reinterpret_cast<const unsigned char *>(text), text_length,
	    reinterpret_cast<const unsigned char *>(pattern),
	    pattern_length) != wild)
		std::abort();
	return 0;
}
