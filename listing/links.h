/*
 * The links: the calls of a place's entries turned round.  For each thing
 * that the place's files hold or its entries call (a program or drum kit,
 * a style, an arrangement), its holder, its callers and its state: held,
 * unused, missing or built in.  The entries of one place are gathered
 * while its files are searched and reported when the walk leaves it.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/keyboard_files.h"
#include "listing/calls.h"

// An entry of the place being walked, as the listing would show it.
struct LinkEntry {
	FileKind kind;
	int index;
	bool empty;
	size_t file;            // of the place's files
	char location[24];      // as the listing shows it: U2, A45, BSQ0
	std::string name;       // as data: up to a zero byte, unpadded
	std::string name_slot;  // as the name search matches it
	EntryCalls calls;
};

struct Links {
	// The things reported: those whose holder's name fits a pattern (all
	// when there is none), and whose label fits a --uses pattern (all
	// when there is none).
	int pattern_count = 0;
	const char *const *patterns = nullptr;
	std::vector<CallPattern> uses;
	// Of the place being walked: its entries, and the paths of the files
	// they are in.
	std::vector<LinkEntry> entries;
	std::vector<std::string> files;
};

// Takes an entry of the place being walked: name is its 10-byte slot,
// length its length without trailing spaces, and bare the name as data.
void links_add_entry(Links &links, FileKind kind, const char *path,
    int index, const char *name, long length, std::string_view bare,
    const EntryCalls &calls, bool empty);

// Reports the links of the place that the walk leaves, when --links asks
// for them, and forgets its entries.  path is where its files' paths
// begin, text the place as it is written ("." for the current folder).
void links_place_done(const std::string &path, const std::string &text);
