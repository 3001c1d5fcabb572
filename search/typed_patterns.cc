/*
 * Typed patterns to the bytes they are matched as.
 */
#include "search/typed_patterns.h"

#include <cstdint>

#include "common/utf8.h"

std::string
pattern_bytes(std::string_view typed)
{
	const auto *p = reinterpret_cast<const unsigned char *>(typed.data());
	std::string bytes;
	for (size_t i = 0, n = typed.size(); i < n;) {
		uint32_t c;
		size_t length = utf8_length(p + i, n - i, c);
		// Not UTF-8, or a character no name byte stands for: the
		// pattern means its bytes.
		if (length == 0 || c > 0xFF)
			return std::string(typed);
		bytes += static_cast<char>(c);
		i += length;
	}
	return bytes;
}

PatternList
typed_patterns(int count, const char *const *typed, PatternBytes &kept)
{
	kept.bytes.clear();
	kept.pointers.clear();
	for (int k = 0; k < count; k++)
		kept.bytes.push_back(pattern_bytes(typed[k]));
	// The pointers are taken once every text is in place.
	for (const std::string &text : kept.bytes)
		kept.pointers.push_back(text.c_str());
	return {count, kept.pointers.data()};
}
