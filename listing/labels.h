/*
 * Bank labels: program and style numbers as the keyboard's panel names
 * them.  Each decoder returns a text in a buffer of its own that its next
 * call overwrites; callers copy it at once.
 */
#pragma once

#include <cstdint>

// A program reference word: A11-A88, B, C, D11-D88, Dr1-Dr8, or "?".
const char *program_label(int16_t word);

// A song track's program byte and flag byte.
const char *track_program_label(unsigned number, unsigned flags);

// A style number: P11-P68, U1-U4, C1-C4, D11-D68, or "style??".
const char *style_label(int16_t number);
