/*
 * Checked writes to standard output.
 *
 * Listing lines are data that a user saves to a file; a full disk or a
 * closed descriptor must show in the exit status, not pass silently.  The
 * run stops at the first failure, since nothing written after it can
 * arrive either.
 */
#include "common/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"

[[noreturn]] static void
write_failed(int error)
{
	// A reader that has seen enough is no failure worth a word.
	if (reader_gone(error))
		std::exit(2);
	std::fprintf(stderr, "nomsek: cannot write standard output: %s\n",
	    std::strerror(error));
	// The normal exit still runs, so the terminal is put back as it was.
	std::exit(2);
}

void
out_write(const char *data, size_t length)
{
	if (length > 0 && std::fwrite(data, 1, length, stdout) != length)
		write_failed(errno);
}

void
out_puts(const char *text)
{
	out_write(text, std::strlen(text));
}

void
out_printf(const char *format, ...)
{
	std::va_list args, again;
	va_start(args, format);
	va_copy(again, args);
	int length = std::vsnprintf(nullptr, 0, format, args);
	std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
	if (length > 0)
		std::vsnprintf(text.data(), text.size() + 1, format, again);
	va_end(again);
	va_end(args);
	out_write(text.data(), text.size());
}

void
out_flush()
{
	if (std::fflush(stdout) != 0 || std::ferror(stdout))
		write_failed(errno != 0 ? errno : EIO);
}

void
finish(int status)
{
	out_flush();
	std::exit(status);
}
