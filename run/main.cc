/*
 * nomsek: lists the entries of Korg arranger keyboard files (.PCG, .STY,
 * .ARR, .BSQ, .SNG) whose names fit the given wildcard patterns.
 */
#include <cstdio>

#include "common/output.h"
#include "platform/process.h"
#include "run/double_click.h"
#include "run/run.h"

int
main(int argc, char **argv)
{
	process_start();
	Arguments args;
	process_arguments(args, argc, argv);
	if (explain_double_click(args.count))
		finish(0);
	finish(run_nomsek(args.count, args.values));
}
