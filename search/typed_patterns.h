/*
 * Patterns as typed: a command line brings UTF-8 text (Windows' always,
 * a UTF-8 terminal's), while a name holds the keyboard's bytes, 0x80-0xFF
 * standing for the characters of the same number.  A pattern is turned
 * into the bytes it is matched as once, where the command line is read.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name patterns in command-line order.
struct PatternList {
	int count;
	const char *const *patterns;
};

// The bytes the typed pattern is matched as: where it is valid UTF-8 and
// each of its characters is below U+0100, that character's byte ("caf\xC3\xA9"
// is "caf\xE9"); else its own bytes, as typed.
std::string pattern_bytes(std::string_view typed);

// Patterns' bytes, held while a PatternList points into them.
struct PatternBytes {
	std::vector<std::string> bytes;
	std::vector<const char *> pointers;
};

// The count typed patterns as pattern_bytes makes them, kept in kept.
PatternList typed_patterns(int count, const char *const *typed,
    PatternBytes &kept);
