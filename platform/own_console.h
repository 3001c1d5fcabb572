/*
 * A console of the program's own.  Explorer starts a console program in a
 * new console that no other process shares and that closes the moment the
 * program ends, so its output is gone before anyone reads it.  A program
 * started from cmd or PowerShell shares their console.
 */
#pragma once

// Whether this process is the only one of its console and its output goes
// to that console: started from Explorer.  Never on POSIX.
bool alone_in_console();

// Writes text to the console itself, whatever the standard handles are,
// and checks the write.
bool console_show(const char *text);
