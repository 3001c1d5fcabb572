/*
 * The wildcard matching recursion exactly as it is defined, exponential
 * as it is: the reference that the matcher's tests and its fuzzer hold
 * the matcher to.
 */
#pragma once

#include <string>

#include "common/ascii.h"

inline int
reference_wild(const unsigned char *s, long sn, const unsigned char *p,
    long pn)
{
	if (pn == 0)
		return sn == 0;
	while (pn > 0) {
		if (sn == 0) {
			if (*p != '*')
				return 0;
			p++, pn--;
		} else if (*p == *s || ascii_upper(*p) == ascii_upper(*s)) {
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
				if (reference_wild(s, sn, p, pn))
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

// The pattern with a "*" put before and after it where it has none.
inline int
reference_name(const unsigned char *s, long sn, const unsigned char *p,
    long pn)
{
	if (pn <= 0)
		return 0;
	std::string w;
	if (p[0] != '*')
		w += '*';
	w.append(reinterpret_cast<const char *>(p), static_cast<size_t>(pn));
	if (p[pn - 1] != '*')
		w += '*';
	return reference_wild(s, sn,
	    reinterpret_cast<const unsigned char *>(w.data()),
	    static_cast<long>(w.size()));
}
