/*
 * A double-clicked nomsek.exe: what it says in the window Explorer opens.
 */
#pragma once

// When the program was started with no arguments in a console of its own,
// as Explorer starts it, says what it is and how to run it, and waits for
// a key before the window closes; returns whether it did.
bool explain_double_click(int argc);
