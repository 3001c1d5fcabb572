/*
 * The bank-label decoders.
 *
 * Numbers are signed 16-bit; the digit rule uses C's truncating division
 * and a remainder that takes the dividend's sign, so negative numbers give
 * odd but well-defined digits ("D10").
 */
#include "listing/labels.h"

static char
first_digit(int v)
{
	return static_cast<char>('1' + (v / 8) % 8);
}

static char
second_digit(int v)
{
	return static_cast<char>('1' + v % 8);
}

static void
set_bank(char *buffer, char bank, int v)
{
	buffer[0] = bank;
	buffer[1] = first_digit(v);
	buffer[2] = second_digit(v);
}

const char *
program_label(LabelMemory &memory, int16_t word)
{
	char *label = memory.program;
	int v = word;
	switch (v & 0x340) {
	case 0x000:
		set_bank(label, 'A', v);
		break;
	case 0x040:
		set_bank(label, 'B', v);
		break;
	case 0x100:
		set_bank(label, 'C', v);
		break;
	case 0x140:
		set_bank(label, 'D', v);
		break;
	case 0x200:
		label[0] = 'D';
		label[1] = 'r';
		label[2] = second_digit(v);
		break;
	default:
		// Byte 1 keeps what the previous call wrote.
		label[0] = '?';
		label[2] = second_digit(v);
		break;
	}
	return label;
}

const char *
track_program_label(LabelMemory &memory, unsigned number, unsigned flags)
{
	char *label = memory.track;
	int a = static_cast<int>(number & 0xFF);
	if ((flags & 0x80) == 0) {
		if (a == 64 || a == 65) {
			label[0] = 'D';
			label[1] = 'r';
			label[2] = static_cast<char>(a - 9);
		} else {
			set_bank(label, 'D', a);
		}
	} else if (a >= 128 && a <= 133) {
		label[0] = 'D';
		label[1] = 'r';
		label[2] = static_cast<char>(a - 79);
	} else if (a < 64) {
		set_bank(label, 'A', a);
	} else if (a <= 127) {
		set_bank(label, 'B', a - 64);
	} else {
		set_bank(label, 'C', a - 134);
	}
	return label;
}

const char *
style_label(LabelMemory &memory, int16_t number)
{
	char *label = memory.style;
	int n = number;
	if (n >= 0 && n < 48) {
		label[0] = 'P';
		label[1] = static_cast<char>('1' + n / 8);
		label[2] = static_cast<char>('1' + n % 8);
		label[3] = '\0';
	} else if (n < 52) {
		// The raw low byte of n + 1: U1-U4, or any byte for a
		// negative number, and "U" alone when it is zero.
		label[0] = 'U';
		label[1] = static_cast<char>((n + 1) & 0xFF);
		label[2] = '\0';
	} else if (n < 56) {
		label[0] = 'C';
		label[1] = static_cast<char>(n - 3);
		label[2] = '\0';
	} else if (n < 104) {
		set_bank(label, 'D', n - 56);
		label[3] = '\0';
	} else {
		return "style??";
	}
	return label;
}
