/*
 * The wildcard matcher.
 *
 * Matching is defined by a recursion that, at a "*", tries the rest of
 * the pattern against every tail of the text.  Run as written it takes
 * time exponential in the number of stars, and its depth grows with them.
 * Its result for a text position i and pattern position j depends only on
 * (i, j), so it is worked out here a pattern column at a time, from the
 * end of the pattern back to its start: for every text position i, col[i]
 * holds the result for (i, j + 1) while column j is built.  That costs
 * (text length + 1) x (pattern length) steps and no recursion at all.
 */
#include "search/match.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/ascii.h"

static bool
same_letter(unsigned char p, unsigned char s)
{
	return p == s || ascii_upper(p) == ascii_upper(s);
}

// Column j from column j + 1 (col), for pattern character c.
static bool
step_column(unsigned char c, const unsigned char *s, long sn,
    const unsigned char *col, unsigned char *next)
{
	bool any = false;
	if (c == '*') {
		// At the end of the text a star is dropped; elsewhere it
		// matches a literal star, or any run: the rest of the pattern
		// against some tail from here on.
		unsigned char tail = col[sn];
		next[sn] = tail;
		for (long i = sn - 1; i >= 0; i--) {
			tail |= col[i];
			next[i] = s[i] == '*' ? col[i + 1] : tail;
		}
	} else {
		next[sn] = 0;  // text used up, pattern not
		for (long i = 0; i < sn; i++) {
			bool fits;
			if (same_letter(c, s[i]))
				fits = true;
			else if (c == '#')
				fits = s[i] >= '0' && s[i] <= '9';
			else if (c == '?')
				fits = s[i] != 0;
			else
				fits = false;
			next[i] = fits ? col[i + 1] : 0;
		}
	}
	for (long i = 0; i <= sn && !any; i++)
		any = next[i] != 0;
	return any;
}

int
match_wild(const char *text, long text_length, const char *pattern,
    long pattern_length)
{
	if (text_length < 0 || pattern_length < 0)
		return 0;
	auto s = reinterpret_cast<const unsigned char *>(text);
	auto p = reinterpret_cast<const unsigned char *>(pattern);
	long sn = text_length;

	// Two columns of sn + 1 results; names are short, so the stack
	// nearly always does.
	unsigned char small[2][64];
	std::vector<unsigned char> large;
	unsigned char *col = small[0], *next = small[1];
	if (sn + 1 > static_cast<long>(sizeof small[0])) {
		large.resize(2 * static_cast<size_t>(sn + 1));
		col = large.data();
		next = col + sn + 1;
	}

	for (long i = 0; i < sn; i++)
		col[i] = 0;
	col[sn] = 1;  // pattern used up: only the empty tail fits
	for (long j = pattern_length - 1; j >= 0; j--) {
		if (!step_column(p[j], s, sn, col, next))
			return 0;  // no column before this one can match
		std::swap(col, next);
	}
	return col[0];
}

// The wrapped pattern *L* of a pattern L without wildcards, worked out
// directly: L where the text holds it, ignoring case.  The stars still
// take a "*" of the text as that character first, so a text beginning
// with "*" must hold L right after it, and a "*" right behind L must be
// the text's last character.
int
match_plain(const char *text, long sn, const char *pattern, long pn)
{
	if (sn < 0 || pn <= 0)
		return 0;
	auto s = reinterpret_cast<const unsigned char *>(text);
	auto p = reinterpret_cast<const unsigned char *>(pattern);
	auto fits_at = [&](long at) {
		for (long k = 1; k < pn; k++)
			if (ascii_upper(p[k]) != ascii_upper(s[at + k]))
				return false;
		long end = at + pn;
		return end == sn || s[end] != '*' || end + 1 == sn;
	};
	unsigned char first = ascii_upper(p[0]);
	if (sn > 0 && s[0] == '*')
		return sn - 1 >= pn && ascii_upper(s[1]) == first && fits_at(1);
	for (long at = 0; at + pn <= sn; at++)
		if (ascii_upper(s[at]) == first && fits_at(at))
			return 1;
	return 0;
}

static bool
wildcard(char c)
{
	return c == '*' || c == '?' || c == '#';
}

bool
plain_pattern(const char *pattern, long length)
{
	return std::none_of(pattern, pattern + length, wildcard);
}

// A wildcard takes a text character only as a wildcard, unless it is the
// same character; any other character takes only itself, ignoring case.
// So each of the pattern's other characters stands for one of the text's.
int
first_literal(const char *pattern, long length)
{
	for (long i = 0; i < length; i++)
		if (!wildcard(pattern[i]))
			return static_cast<unsigned char>(pattern[i]);
	return -1;
}

std::string
wrapped_pattern(const char *pattern, long length)
{
	if (length <= 0)
		return {};
	std::string wrapped;
	wrapped.reserve(static_cast<size_t>(length) + 2);
	if (pattern[0] != '*')
		wrapped += '*';
	wrapped.append(pattern, static_cast<size_t>(length));
	if (pattern[length - 1] != '*')
		wrapped += '*';
	return wrapped;
}

int
match_name(const char *text, long text_length, const char *pattern,
    long pattern_length)
{
	if (pattern_length <= 0)
		return 0;
	if (plain_pattern(pattern, pattern_length))
		return match_plain(text, text_length, pattern, pattern_length);
	std::string wrapped = wrapped_pattern(pattern, pattern_length);
	return match_wild(text, text_length, wrapped.data(),
	    static_cast<long>(wrapped.size()));
}
