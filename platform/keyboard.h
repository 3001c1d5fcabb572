/*
 * The console keyboard: a test for a waiting key that never blocks, and a
 * wait for one key code without echo.  Esc is 27; an extended key (an
 * arrow, a function key, Alt with a key) arrives as 0 followed by a second
 * code.  With no keyboard, no key is ever waiting and the wait returns at
 * once with a code other than Esc.  And the console's size.
 */
#pragma once

constexpr int key_escape = 27;

bool key_waiting();
int read_key();

// Writes prompt to standard error and waits for a key, as read_key does.
// When the program is stopped (Ctrl-Z) and continued while it waits, the
// prompt is gone from the screen: it is written again.
int prompt_key(const char *prompt);

// The rows of the terminal or console window, or 0 when not known.
int terminal_rows();

// The columns of the terminal, or of the console's buffer, where lines
// wrap; 0 when not known.
int terminal_columns();
