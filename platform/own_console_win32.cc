/*
 * A console of the program's own, on Windows: GetConsoleProcessList names
 * the processes attached to the console, and Explorer's console has only
 * this one.  The text goes to CONOUT$, the console's screen, so that it
 * shows even when the process was given no standard handles.
 */
#include "platform/own_console.h"

#include <string>
#include <windows.h>

#include "platform/wide_text.h"

bool
alone_in_console()
{
	DWORD processes[2];
	if (GetConsoleProcessList(processes, 2) != 1)
		return false;
	// Output redirected to a file or a pipe is read by whoever started
	// the program; it needs no explaining.
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD mode;
	return out == nullptr || out == INVALID_HANDLE_VALUE ||
	    GetConsoleMode(out, &mode) != 0;
}

bool
console_show(const char *text)
{
	HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
	    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
	    nullptr);
	if (out == INVALID_HANDLE_VALUE)
		return false;
	std::wstring wide = wide_text(text);
	DWORD written = 0;
	bool whole = WriteConsoleW(out, wide.data(), DWORD(wide.size()),
	    &written, nullptr) && written == wide.size();
	CloseHandle(out);
	return whole;
}
