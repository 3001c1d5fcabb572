/*
 * What the process sets up before anything else runs.
 */
#pragma once

// Makes the standard streams safe to use and sets their buffering: line
// by line at a terminal, in large blocks when redirected.
void process_start();
