/*
 * nomsek-fixtures: writes the project's keyboard files.
 *
 *	nomsek-fixtures examples DIR	the bundled examples
 *
 * Everything it writes comes from the fixture writer, so anyone can make
 * the files again.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/examples.h"

int
main(int argc, char **argv)
{
	if (argc == 3 && std::strcmp(argv[1], "examples") == 0) {
		write_examples(argv[2]);
		return 0;
	}
	std::fprintf(stderr, "usage: nomsek-fixtures examples DIR\n");
	return 2;
}
