/*
 * libarchive on Windows: linked into the program, so always there.
 */
#include "platform/archive_library.h"

bool
archive_library_ready(std::string &)
{
	return true;
}
