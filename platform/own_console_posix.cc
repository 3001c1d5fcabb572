/*
 * A console of the program's own, on POSIX: a terminal is always the
 * user's, opened before the program and kept after it.
 */
#include "platform/own_console.h"

#include <cstdio>

bool
alone_in_console()
{
	return false;
}

bool
console_show(const char *text)
{
	return std::fputs(text, stdout) >= 0;
}
