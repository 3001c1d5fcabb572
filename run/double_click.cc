/*
 * A double-clicked nomsek.exe.  Its window would close as soon as the
 * listing of the folder ended, before anyone read a line; instead it says
 * what the program is, where it runs and what to type first, and stays
 * until a key is pressed.  With arguments the program does what they ask:
 * a shortcut or a drop onto the icon chose them.
 */
#include "run/double_click.h"

#include "platform/keyboard.h"
#include "platform/own_console.h"

static const char explanation[] =
    "nomsek lists the names stored in the files of Korg arranger\n"
    "keyboards: program sets (.PCG), styles (.STY), arrangements (.ARR),\n"
    "backing sequences (.BSQ) and songs (.SNG), in folders, disk images\n"
    "and USB sticks.\n"
    "\n"
    "It is a console program: it runs in a Command Prompt, where you type\n"
    "what to search. To open one here, type cmd into the address bar of\n"
    "this folder's Explorer window and press Enter. Then list the pianos\n"
    "of the example files:\n"
    "\n"
    "    cd examples\n"
    "    ..\\nomsek piano\n"
    "\n"
    "README.txt, beside nomsek.exe, tells the rest.\n"
    "\n"
    "Press any key to close this window.\n";

bool
explain_double_click(int argc)
{
	if (argc > 1 || !alone_in_console())
		return false;
	if (console_show(explanation))
		read_key();
	return true;
}
