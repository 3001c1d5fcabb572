/*
 * Bank labels: program and style numbers as the keyboard's panel names
 * them.  Each decoder returns a text in a buffer of its own, in the
 * memory it is handed, that its next call with that memory overwrites;
 * callers copy it at once.
 */
#pragma once

#include <cstdint>

// Where the decoders write.  A program word of no bank keeps the middle
// byte of the program label before it in the same memory; such a label
// ("?") is never listed nor matched, so what it keeps never shows, and
// whatever builds entries, on whichever thread, may keep a memory of its
// own.
struct LabelMemory {
	char program[4] = "Dxx";
	char track[4] = "Dxx";
	char style[4] = "";
};

// A program reference word: A11-A88, B, C, D11-D88, Dr1-Dr8, or "?".
const char *program_label(LabelMemory &memory, int16_t word);

// A song track's program byte and flag byte.
const char *track_program_label(LabelMemory &memory, unsigned number,
    unsigned flags);

// A style number: P11-P68, U1-U4, C1-C4, D11-D68, or "style??".
const char *style_label(LabelMemory &memory, int16_t number);
