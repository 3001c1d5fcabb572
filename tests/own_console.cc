/*
 * Starts a command in a console of its own, as Explorer starts a
 * double-clicked program, and drives it: the Windows test tool of
 * scripts/windows, run under Wine.
 *
 *	own_console.exe "COMMAND LINE" TEXT
 *
 * The console is a pseudo console whose screen this tool reads and
 * copies to standard output; the command is its only process.  When the
 * screen shows TEXT and the command is still running, the tool writes
 * "[key]" on a line of its own and presses a key in the console.  It exits
 * with the command's status, or 124 when the command is still running a
 * minute after it started.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

HANDLE screen_read;        // the console's screen, as VT text
std::string awaited;       // the text after which a key is pressed
volatile LONG seen;        // whether the screen has shown it

DWORD WINAPI
copy_screen(void *)
{
	char buffer[4096];
	DWORD got;
	std::string screen;
	while (ReadFile(screen_read, buffer, sizeof buffer, &got, nullptr) &&
	    got > 0) {
		std::fwrite(buffer, 1, got, stdout);
		std::fflush(stdout);
		screen.append(buffer, got);
		if (screen.find(awaited) != std::string::npos)
			InterlockedExchange(&seen, 1);
	}
	return 0;
}

[[noreturn]] void
fail(const char *what)
{
	std::fprintf(stderr, "own_console: %s failed (%lu)\n", what,
	    GetLastError());
	std::exit(2);
}

}  // namespace

int
main(int argc, char **argv)
{
	if (argc != 3) {
		std::fputs("usage: own_console \"COMMAND LINE\" TEXT\n", stderr);
		return 2;
	}
	_setmode(_fileno(stdout), _O_BINARY);  // the screen's bytes as sent
	awaited = argv[2];
	HANDLE keys_read, keys_write, screen_write;
	if (!CreatePipe(&keys_read, &keys_write, nullptr, 0) ||
	    !CreatePipe(&screen_read, &screen_write, nullptr, 0))
		fail("CreatePipe");
	HPCON console;
	if (CreatePseudoConsole(COORD{80, 25}, keys_read, screen_write, 0,
	    &console) != S_OK)
		fail("CreatePseudoConsole");

	STARTUPINFOEXA start{};
	start.StartupInfo.cb = sizeof start;
	// No standard handles of this tool's: the command has only the
	// console, as a program that Explorer starts.
	start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	SIZE_T size = 0;
	InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
	std::string attributes(size, '\0');
	start.lpAttributeList =
	    reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
	if (!InitializeProcThreadAttributeList(start.lpAttributeList, 1, 0,
	    &size) || !UpdateProcThreadAttribute(start.lpAttributeList, 0,
	    PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
	    nullptr, nullptr))
		fail("UpdateProcThreadAttribute");
	std::string command = argv[1];
	PROCESS_INFORMATION process;
	if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE,
	    EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
	    &start.StartupInfo, &process))
		fail("CreateProcess");
	HANDLE reader = CreateThread(nullptr, 0, copy_screen, nullptr, 0,
	    nullptr);
	if (reader == nullptr)
		fail("CreateThread");

	// Waits for the command's end, pressing a key once TEXT is shown.
	bool pressed = false;
	DWORD started = GetTickCount();
	while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
		if (!pressed && InterlockedCompareExchange(&seen, 0, 0)) {
			std::fputs("\n[key]\n", stdout);
			std::fflush(stdout);
			DWORD written;
			if (!WriteFile(keys_write, "x", 1, &written, nullptr))
				fail("WriteFile");
			pressed = true;
		}
		if (GetTickCount() - started > 60000) {
			TerminateProcess(process.hProcess, 124);
			break;
		}
	}
	DWORD status = 0;
	GetExitCodeProcess(process.hProcess, &status);
	// What the console still shows comes out as it closes.
	Sleep(300);
	ClosePseudoConsole(console);
	WaitForSingleObject(reader, 2000);
	return int(status);
}
