/*
 * Fuzzes the matcher: the first byte splits the rest of the input into a
 * text and a pattern.  Where the plain recursion is cheap enough (few
 * stars), its answers must be the matcher's, whole and wrapped.
 */
#include <cstdint>
#include <cstdlib>

#include "search/match.h"
#include "tests/match_reference.h"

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
	int name = match_name(text, text_length, pattern, pattern_length);
	int stars = 0;
	for (long i = 0; i < pattern_length; i++)
		stars += pattern[i] == '*';
	auto s = reinterpret_cast<const unsigned char *>(text);
	auto p = reinterpret_cast<const unsigned char *>(pattern);
	if (stars <= 5 && text_length <= 24 &&
	    (reference_wild(s, text_length, p, pattern_length) != wild ||
	    reference_name(s, text_length, p, pattern_length) != name))
		std::abort();
	return 0;
}
