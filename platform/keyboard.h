/*
 * The console keyboard: a test for a waiting key that never blocks, and a
 * wait for one key code without echo.  Esc is 27; an extended key (an
 * arrow, a function key) arrives as 0 followed by a second code.  With no
 * keyboard, no key is ever waiting and the wait returns at once with a
 * code other than Esc.
 */
#pragma once

bool key_waiting();
int read_key();
