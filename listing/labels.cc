/*
 * The bank-label decoders.
 *
 * Numbers are signed 16-bit; the digit rule uses C's truncating division
 * and a remainder that takes the dividend's sign, so negative numbers give
 * odd but well-defined digits ("D10").
 */
#include "listing/labels.h"

static char program_buffer[4] = "Dxx";
static char track_buffer[4] = "Dxx";
static char style_buffer[4];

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
program_label(int16_t word)
{
	int v = word;
	switch (v & 0x340) {
	case 0x000:
		set_bank(program_buffer, 'A', v);
		break;
	case 0x040:
		set_bank(program_buffer, 'B', v);
		break;
	case 0x100:
		set_bank(program_buffer, 'C', v);
		break;
	case 0x140:
		set_bank(program_buffer, 'D', v);
		break;
	case 0x200:
		program_buffer[0] = 'D';
		program_buffer[1] = 'r';
		program_buffer[2] = second_digit(v);
		break;
	default:
		// Byte 1 keeps what the previous call wrote.
		program_buffer[0] = '?';
		program_buffer[2] = second_digit(v);
		break;
	}
	return program_buffer;
}

const char *
track_program_label(unsigned number, unsigned flags)
{
	int a = static_cast<int>(number & 0xFF);
	if ((flags & 0x80) == 0) {
		if (a == 64 || a == 65) {
			track_buffer[0] = 'D';
			track_buffer[1] = 'r';
			track_buffer[2] = static_cast<char>(a - 9);
		} else {
			set_bank(track_buffer, 'D', a);
		}
	} else if (a >= 128 && a <= 133) {
		track_buffer[0] = 'D';
		track_buffer[1] = 'r';
		track_buffer[2] = static_cast<char>(a - 79);
	} else if (a < 64) {
		set_bank(track_buffer, 'A', a);
	} else if (a <= 127) {
		set_bank(track_buffer, 'B', a - 64);
	} else {
		set_bank(track_buffer, 'C', a - 134);
	}
	return track_buffer;
}

const char *
style_label(int16_t number)
{
	int n = number;
	if (n >= 0 && n < 48) {
		style_buffer[0] = 'P';
		style_buffer[1] = static_cast<char>('1' + n / 8);
		style_buffer[2] = static_cast<char>('1' + n % 8);
		style_buffer[3] = '\0';
	} else if (n < 52) {
		// The raw low byte of n + 1: U1-U4, or any byte for a
		// negative number, and "U" alone when it is zero.
		style_buffer[0] = 'U';
		style_buffer[1] = static_cast<char>((n + 1) & 0xFF);
		style_buffer[2] = '\0';
	} else if (n < 56) {
		style_buffer[0] = 'C';
		style_buffer[1] = static_cast<char>(n - 3);
		style_buffer[2] = '\0';
	} else if (n < 104) {
		set_bank(style_buffer, 'D', n - 56);
		style_buffer[3] = '\0';
	} else {
		return "style??";
	}
	return style_buffer;
}
