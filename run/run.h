/*
 * Run control: the command line, the usage text, the scan and the
 * closing summary.
 */
#pragma once

// Runs nomsek on an argument vector; returns the exit status.
int run_nomsek(int argc, char **argv);
