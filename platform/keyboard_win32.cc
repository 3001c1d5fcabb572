/*
 * The keyboard on Windows: the console, as DOS has it, through _kbhit and
 * _getch.  _getch announces an extended key with 0 or 0xE0; both are
 * delivered as 0, then the key's second code.  A process without a console
 * has no keyboard: no key is waiting and the wait returns at once.  The
 * console's height is its window's, not its buffer's; its width is the
 * buffer's, where lines wrap.
 */
#include "platform/keyboard.h"

#include <conio.h>
#include <cstdio>
#include <windows.h>

constexpr int code_no_key = ' ';

static int second_code = -1;  // the rest of an extended key

// Whether there is a console to read keys from.
static bool
have_console()
{
	static int known = -1;
	if (known < 0) {
		HANDLE input = CreateFileA("CONIN$", GENERIC_READ |
		    GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
		    OPEN_EXISTING, 0, nullptr);
		DWORD mode;
		known = input != INVALID_HANDLE_VALUE &&
		    GetConsoleMode(input, &mode);
		if (input != INVALID_HANDLE_VALUE)
			CloseHandle(input);
	}
	return known == 1;
}

bool
key_waiting()
{
	return second_code >= 0 || (have_console() && _kbhit() != 0);
}

int
read_key()
{
	if (second_code >= 0) {
		int code = second_code;
		second_code = -1;
		return code;
	}
	if (!have_console())
		return code_no_key;
	int code = _getch();
	if (code == 0 || code == 0xE0) {
		second_code = _getch();
		return 0;
	}
	return code < 0 ? code_no_key : code;
}

int
prompt_key(const char *prompt)
{
	std::fputs(prompt, stderr);
	return read_key();
}

// The console's screen buffer: its window, and the width lines wrap at.
static bool
console_info(CONSOLE_SCREEN_BUFFER_INFO &info)
{
	HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
	    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
	    nullptr);
	if (out == INVALID_HANDLE_VALUE)
		return false;
	bool known = GetConsoleScreenBufferInfo(out, &info);
	CloseHandle(out);
	return known;
}

int
terminal_rows()
{
	CONSOLE_SCREEN_BUFFER_INFO info;
	return console_info(info) ?
	    info.srWindow.Bottom - info.srWindow.Top + 1 : 0;
}

int
terminal_columns()
{
	CONSOLE_SCREEN_BUFFER_INFO info;
	return console_info(info) ? info.dwSize.X : 0;
}
