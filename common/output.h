/*
 * Checked writes to standard output.  A failed write is never taken for
 * success: the first failure ends the run with a message and status 2.
 */
#pragma once

#include <cstddef>

void out_write(const char *data, size_t length);
void out_puts(const char *text);
void out_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Flushes standard output; a failure ends the run as above.
void out_flush();

// Flushes and checks standard output, then exits with status.
[[noreturn]] void finish(int status);
