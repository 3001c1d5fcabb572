/*
 * Run control: the command line, the usage text, the scan and the
 * closing summary.
 */
#pragma once

// Writes the usage text to standard output; returns 1.
int print_usage();

// Runs nomsek on an argument vector; returns the exit status.
int run_nomsek(int argc, char **argv);
