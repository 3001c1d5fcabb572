/*
 * The five kinds of keyboard file, as their names give them.  The volume
 * readers keep the members and entries of these names at hand; the rest
 * of what is known of the files is in files/keyboard_files.h.
 */
#pragma once

enum class FileKind {
	None = 0,
	Style = 1,            // .STY
	Arrangement = 2,      // .ARR
	ProgramSet = 3,       // .PCG
	BackingSequence = 4,  // .BSQ
	Song = 5,             // .SNG
};

// The kind that a file name's last extension gives, ignoring case.
FileKind file_kind_of(const char *name);

