/*
 * Keyboard file kinds by extension.
 */
#include "common/file_kinds.h"

#include <cstring>

#include "common/ascii.h"

// Matches the text after a name's last dot against a fixed table; only a is folded here, so b must
// already be in upper case.
static bool
same_ignoring_case(const char *a, const char *b)
{
	for (;; a++, b++) {
		unsigned char x = ascii_upper(*a), y = *b;
		if (x != y)
			return false;
		// A shorter string has already differed at its terminator, so neither is read past its
		// end.
		if (x == '\0')
			return true;
	}
}

FileKind
file_kind_of(const char *name)
{
	static const struct {
		const char *extension;
		FileKind kind;
	} kinds[] = {
		{"PCG", FileKind::ProgramSet},
		{"STY", FileKind::Style},
		{"ARR", FileKind::Arrangement},
		{"BSQ", FileKind::BackingSequence},
		{"SNG", FileKind::Song},
	};
	// "A.PCG.BAK" looks up BAK and gives None.
	const char *dot = std::strrchr(name, '.');
	if (dot == nullptr)
		return FileKind::None;
	for (const auto &k : kinds)
		if (same_ignoring_case(dot + 1, k.extension))
			return k.kind;
	return FileKind::None;
}
