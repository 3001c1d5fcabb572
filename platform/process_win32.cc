/*
 * Process start-up on Windows.
 *
 * The program's text is UTF-8: the arguments are taken from the wide
 * command line, and a console shows the output as UTF-8 while the run
 * lasts.  The listing, the usage text and the messages are text, whose
 * lines end in CR LF as Windows programs' do; CSV and JSON are data,
 * written byte for byte (CSV ends its lines in CR LF itself, JSON Lines
 * in LF).
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.h"

// The console's output code page before the run, put back at its end.
static UINT console_code_page;

static void
restore_console()
{
	SetConsoleOutputCP(console_code_page);
}

void
process_start()
{
	_setmode(_fileno(stdout), _O_TEXT);
	_setmode(_fileno(stderr), _O_TEXT);
	if (_isatty(_fileno(stdout)))
		std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
	else
		std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
	UINT page = GetConsoleOutputCP();
	if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
		console_code_page = page;
		std::atexit(restore_console);
	}
}

void
process_arguments(Arguments &args, int argc, char **argv)
{
	args.count = argc;
	args.values = argv;
	int count = 0;
	wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
	if (wide == nullptr)
		return;
	for (int i = 0; i < count; i++)
		args.text.push_back(utf8_text(wide[i]));
	LocalFree(wide);
	for (auto &word : args.text)
		args.pointers.push_back(word.data());
	args.pointers.push_back(nullptr);
	args.count = count;
	args.values = args.pointers.data();
}

void
data_output()
{
	std::fflush(stdout);
	_setmode(_fileno(stdout), _O_BINARY);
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

bool
errors_are_terminal()
{
	DWORD mode;
	return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool
terminal_shows_utf8()
{
	return GetConsoleOutputCP() == CP_UTF8;
}

// Windows keeps one table of handles for the process.
void
thread_own_files()
{
}
