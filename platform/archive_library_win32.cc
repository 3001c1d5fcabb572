/*
 * libarchive on Windows: linked into the program, so always there.
 */
#include "platform/archive_library.h"

bool
archive_library_ready(std::string &)
{
	return true;
}

extern "C" {

int __real_BZ2_bzDecompressInit(void *stream, int verbosity, int small);

// libarchive's ZIP reader asks libbz2 for its small mode, which decodes a
// block of up to 900 KB about 2.5 times slower to save some 2 MB.  The
// link wraps libbz2's function, so that libarchive's calls come here and
// every block is decoded in the normal mode.
int
__wrap_BZ2_bzDecompressInit(void *stream, int verbosity, int small)
{
	(void)small;
	return __real_BZ2_bzDecompressInit(stream, verbosity, 0);
}

}
