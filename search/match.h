/*
 * Wildcard name matching: "*" any run of characters, "?" one character
 * that is not a zero byte, "#" one decimal digit; letters compared
 * ignoring ASCII case.  A pattern character equal to the text character
 * is taken as that character before any wildcard meaning is tried.
 */
#pragma once

#include <string>

// Whether the text holds the pattern anywhere: the pattern is matched
// with a "*" put before and after it where it has none.  An empty pattern
// never matches.  Returns 1 or 0.
int match_name(const char *text, long text_length, const char *pattern,
    long pattern_length);

// Whether a pattern holds no wildcard; match_plain is then match_name,
// for a caller that matches many names against one pattern.
bool plain_pattern(const char *pattern, long pattern_length);
int match_plain(const char *text, long text_length, const char *pattern,
    long pattern_length);

// The pattern that match_name matches whole, for a caller that matches
// many names against one pattern: match_wild of it is match_name.
std::string wrapped_pattern(const char *pattern, long pattern_length);

// The first character of the pattern that is no wildcard, or -1: every
// text the pattern fits holds it, in one case or the other.
int first_literal(const char *pattern, long pattern_length);

// Whether the whole text fits the whole pattern.  Returns 1 or 0.
int match_wild(const char *text, long text_length, const char *pattern,
    long pattern_length);
