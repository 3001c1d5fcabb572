/*
 * Process start-up on Windows.  Standard output and standard error are
 * binary: the listing is tab-separated data, and what a redirect writes
 * must be the same bytes on every system.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

void
process_start()
{
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
	if (_isatty(_fileno(stdout)))
		std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
	else
		std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

bool
reader_gone(int error)
{
	// The C library reports a closed pipe as EINVAL or EPIPE.
	DWORD last = GetLastError();
	return (error == EPIPE || error == EINVAL) &&
	    (last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE ||
	    last == ERROR_PIPE_NOT_CONNECTED);
}

// _isatty is true for any character device, NUL as well; only a console
// has a console mode.
bool
output_is_terminal()
{
	DWORD mode;
	return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
