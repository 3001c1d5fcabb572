/*
 * What the process sets up before anything else runs.
 */
#pragma once

// Makes the standard streams safe to use and sets their buffering: line
// by line at a terminal, in large blocks when redirected.
void process_start();

// Whether a write to standard output failed with error because the
// reader of its pipe went away, as when the listing is piped into head.
bool reader_gone(int error);

// Whether standard output is a terminal or a console, where a control
// character in the text would act instead of show.
bool output_is_terminal();
