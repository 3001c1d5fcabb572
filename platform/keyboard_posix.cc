/*
 * The keyboard on POSIX: the controlling terminal, opened as /dev/tty when
 * first needed, so keys work whatever standard input is and when the
 * listing is redirected to a file.
 *
 * While keys are read the terminal is in non-canonical mode without echo.
 * Its settings are put back on every way out: the normal exit, the fatal
 * signals (then the signal takes its course) and a suspend (and set again
 * when the job continues).  A process that is not in the terminal's
 * foreground leaves the terminal alone, so it is never stopped by SIGTTIN
 * or SIGTTOU.
 *
 * When the listing goes into a pipe, the program reading it, a pager
 * perhaps, owns the keyboard: nomsek then takes no keys.  And settings
 * that another program changed while nomsek ran are left as they are.
 *
 * Terminals send Esc as the first byte of the sequences of arrow, function
 * and editing keys, and before the key typed with Alt: a lone Esc is Esc
 * (and so is Esc twice), and Esc followed at once by anything else is one
 * extended key, as such keys are on the console.
 */
#include "platform/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

enum { tty_unopened = -2, tty_none = -1 };

static int tty = tty_unopened;
static struct termios saved_mode;  // the settings before nomsek's own
static struct termios key_mode;    // nomsek's own
static volatile sig_atomic_t mode_changed;
static volatile sig_atomic_t continued;  // stopped and continued since

// Codes read but not yet delivered: the second half of an extended key,
// or a key that followed a lone Esc too closely.
static int pending[4];
static int pending_count;

static const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

constexpr int escape_wait_ms = 30;
constexpr int key_resumed = -2;  // a wait broken by a stop and continue
constexpr int code_no_key = ' ';

static bool
in_foreground()
{
	return tcgetpgrp(tty) == getpgrp();
}

// tcsetattr from outside the foreground would raise SIGTTOU.
static void
set_mode(const struct termios &mode)
{
	sigset_t block, old;
	sigemptyset(&block);
	sigaddset(&block, SIGTTOU);
	sigprocmask(SIG_BLOCK, &block, &old);
	tcsetattr(tty, TCSANOW, &mode);
	sigprocmask(SIG_SETMASK, &old, nullptr);
}

static bool
same_mode(const struct termios &a, const struct termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
	    a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	    std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Puts back the settings nomsek found, unless another program has set
// its own since.  True when nomsek's settings were in force.
static bool
restore_mode()
{
	if (!mode_changed)
		return false;
	mode_changed = 0;
	struct termios now;
	if (tcgetattr(tty, &now) != 0 || !same_mode(now, key_mode))
		return false;
	set_mode(saved_mode);
	return true;
}

static void
restore_at_exit()
{
	restore_mode();
}

static void
set_key_mode()
{
	if (mode_changed || !in_foreground() || tcgetattr(tty, &saved_mode) != 0)
		return;
	key_mode = saved_mode;
	key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
	key_mode.c_cc[VMIN] = 1;
	key_mode.c_cc[VTIME] = 0;
	set_mode(key_mode);
	// Some settings may not take; compare later with what did.
	tcgetattr(tty, &key_mode);
	mode_changed = 1;
}

static void
on_fatal_signal(int sig)
{
	int saved_errno = errno;
	restore_mode();
	signal(sig, SIG_DFL);
	raise(sig);  // delivered once this handler returns
	errno = saved_errno;
}

static void on_suspend(int);

static void
catch_signal(int sig, void (*handler)(int))
{
	struct sigaction action = {};
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	struct sigaction old;
	sigaction(sig, nullptr, &old);
	if (old.sa_handler != SIG_IGN)  // keep what the parent ignored
		sigaction(sig, &action, nullptr);
}

static void
on_suspend(int)
{
	int saved_errno = errno;
	bool was_set = restore_mode();
	signal(SIGTSTP, SIG_DFL);
	sigset_t unblock;
	sigemptyset(&unblock);
	sigaddset(&unblock, SIGTSTP);
	raise(SIGTSTP);
	sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // stops here
	catch_signal(SIGTSTP, on_suspend);
	if (was_set)
		set_key_mode();
	continued = 1;
	errno = saved_errno;
}

// Whether the listing goes into a pipe or a socket, to another program.
static bool
output_to_program()
{
	struct stat st;
	return fstat(STDOUT_FILENO, &st) == 0 &&
	    (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Opens the terminal once; false when there is none, or none for us.
static bool
open_tty()
{
	if (tty == tty_unopened) {
		if (output_to_program()) {
			tty = tty_none;
			return false;
		}
		tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
		if (tty < 0 || tcgetattr(tty, &saved_mode) != 0) {
			if (tty >= 0)
				close(tty);
			tty = tty_none;
			return false;
		}
		for (int sig : fatal_signals)
			catch_signal(sig, on_fatal_signal);
		catch_signal(SIGTSTP, on_suspend);
		std::atexit(restore_at_exit);
	}
	return tty >= 0;
}

// The terminal, ready for keys, when this process may use it.
static bool
keyboard_ready()
{
	if (!open_tty() || !in_foreground())
		return false;
	set_key_mode();
	return true;
}

// What a wait for a key lets in: every signal but SIGTTIN, which the
// wait must not be stopped by from the background.
static sigset_t wait_mask;

// Waits up to timeout_ms (forever when negative) for a byte; -1 when none
// came or the terminal cannot be read, and key_resumed when a wait
// without end was broken by a stop and continue.  Signals are blocked but
// for the wait itself, so a stop cannot slip in between a prompt and it.
static int
read_byte(int timeout_ms)
{
	struct pollfd p = {tty, POLLIN, 0};
	struct timespec limit = {timeout_ms / 1000,
	    (timeout_ms % 1000) * 1000000L};
	int n;
	while ((n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit,
	    &wait_mask)) < 0 && errno == EINTR) {
		if (timeout_ms < 0 && continued) {
			continued = 0;
			return key_resumed;
		}
	}
	if (n <= 0 || !(p.revents & POLLIN))
		return -1;
	unsigned char c;
	ssize_t got;
	do
		got = read(tty, &c, 1);
	while (got < 0 && errno == EINTR);
	return got == 1 ? c : -1;
}

static void
push(int code)
{
	if (pending_count < static_cast<int>(sizeof pending / sizeof *pending))
		pending[pending_count++] = code;
}

static int
pop()
{
	int code = pending[0];
	for (int i = 1; i < pending_count; i++)
		pending[i - 1] = pending[i];
	pending_count--;
	return code;
}

// After an Esc byte: a lone Esc, or an escape sequence read whole and
// queued as 0 and a second code.
static int
after_escape()
{
	int next = read_byte(escape_wait_ms);
	if (next < 0 || next == key_escape)
		return key_escape;
	int final_byte;
	if (next == '[') {
		do
			final_byte = read_byte(escape_wait_ms);
		while (final_byte >= 0x20 && final_byte <= 0x3F);
	} else if (next == 'O') {
		final_byte = read_byte(escape_wait_ms);
	} else {
		push(next);  // Alt and a key
		return 0;
	}
	if (final_byte <= 0 || final_byte == key_escape)
		final_byte = next;
	push(final_byte);
	return 0;
}

bool
key_waiting()
{
	if (pending_count > 0)
		return true;
	if (!keyboard_ready())
		return false;
	struct pollfd p = {tty, POLLIN, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Blocks the signals for a wait, and sets the mask the wait lets in.
static void
block_signals(sigset_t &old)
{
	sigset_t all;
	sigfillset(&all);
	sigprocmask(SIG_BLOCK, &all, &old);
	wait_mask = old;
	sigaddset(&wait_mask, SIGTTIN);
}

static int
wait_key()
{
	int c = read_byte(-1);
	if (c == key_escape)
		c = after_escape();
	return c == key_resumed ? c : c < 0 ? code_no_key : c;
}

int
read_key()
{
	if (pending_count > 0)
		return pop();
	if (!keyboard_ready())
		return code_no_key;
	sigset_t old;
	block_signals(old);
	int c = wait_key();
	sigprocmask(SIG_SETMASK, &old, nullptr);
	return c == key_resumed ? code_no_key : c;
}

int
prompt_key(const char *prompt)
{
	sigset_t old;
	block_signals(old);
	continued = 0;
	std::fputs(prompt, stderr);
	int c;
	if (pending_count > 0)
		c = pop();
	else if (!keyboard_ready())
		c = code_no_key;
	else
		while ((c = wait_key()) == key_resumed)
			std::fputs(prompt, stderr);
	sigprocmask(SIG_SETMASK, &old, nullptr);
	return c;
}

static struct winsize
terminal_size()
{
	struct winsize size = {};
	if (!open_tty() || ioctl(tty, TIOCGWINSZ, &size) != 0)
		return {};
	return size;
}

int
terminal_rows()
{
	return terminal_size().ws_row;
}

int
terminal_columns()
{
	return terminal_size().ws_col;
}
