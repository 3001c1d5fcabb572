/*
 * Process start-up on POSIX.
 *
 * A standard descriptor that was closed by the caller is filled with
 * /dev/null before any file is opened, so that no keyboard file can land
 * on descriptor 1 or 2.  Standard output is filled read-only: writes to it
 * still fail, and the run reports that rather than pretend success.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sched.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

static void
fill_descriptor(int fd, int flags)
{
	if (fcntl(fd, F_GETFD) >= 0)
		return;
	int got = open("/dev/null", flags);
	if (got >= 0 && got != fd) {
		dup2(got, fd);
		close(got);
	}
}

void
process_start()
{
	fill_descriptor(STDIN_FILENO, O_RDONLY);
	fill_descriptor(STDOUT_FILENO, O_RDONLY);
	fill_descriptor(STDERR_FILENO, O_WRONLY);
	if (isatty(STDOUT_FILENO))
		std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
	else
		std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

void
process_arguments(Arguments &args, int argc, char **argv)
{
	args.count = argc;
	args.values = argv;
}

void
data_output()
{
	// Text and data have the same line ends here.
}

bool
reader_gone(int error)
{
	// Only seen when SIGPIPE was ignored by whoever started us; it
	// usually ends the process first.
	return error == EPIPE;
}

bool
output_is_terminal()
{
	return isatty(STDOUT_FILENO) == 1;
}

bool
errors_are_terminal()
{
	return isatty(STDERR_FILENO) == 1;
}

bool
terminal_shows_utf8()
{
	locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
	if (user == static_cast<locale_t>(0))
		return false;  // a locale that is not there: the C one
	bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
	freelocale(user);
	return utf8;
}

void
thread_own_files()
{
	// ThreadSanitizer follows files by their numbers across the process,
	// and would take one number opened in two tables for one file.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NOMSEK_THREAD_SANITIZER 1
#endif
#endif
#if defined(__linux__) && !defined(__SANITIZE_THREAD__) && \
    !defined(NOMSEK_THREAD_SANITIZER)
	// Without a table of its own the thread shares the process's: slower,
	// and as right.
	(void)unshare(CLONE_FILES);
#endif
#if defined(__linux__)
	// Every file open holds a count on its opener's credentials.  Setting
	// the thread's capabilities to what they are gives it credentials of
	// its own, so that threads opening and closing files by the thousand
	// do not pass one count between their cores.
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2]{};
	if (syscall(SYS_capget, &header, data) == 0)
		(void)syscall(SYS_capset, &header, data);
#endif
}
