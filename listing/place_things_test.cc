/*
 * The things of a place: holders and callers in entry order, a thing held
 * twice, built-in things that no file holds, and places gathered twice
 * joined with their files' numbers kept right.
 */
#include "listing/place_things.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

// An entry of file path at index, calling the programs and style given.
Entry
entry(FileKind kind, const char *path, int index,
    std::initializer_list<const char *> programs, const char *style = "")
{
	Entry e{};
	e.kind = kind;
	e.index = index;
	e.path = path;
	e.name = "N";
	e.match = "N";
	location_label(kind, index, e.location);
	std::strcpy(e.calls.style, style);
	for (const char *p : programs)
		std::strcpy(e.calls.programs[e.calls.program_count++], p);
	return e;
}

size_t
program(const char *label)
{
	return thing_at(CallKind::Program, slot_number(CallKind::Program,
	    label));
}

TEST(PlaceThings, HoldersAndCallersInEntryOrder)
{
	PlaceEntries place;
	// D11 held by two program sets; style U1 calls D11 and A11 (built in).
	add_place_entry(place, entry(FileKind::ProgramSet, "a/P.PCG", 0, {}));
	add_place_entry(place, entry(FileKind::Style, "a/S.STY", 0,
	    {"D11", "A11"}));
	add_place_entry(place, entry(FileKind::ProgramSet, "a/Q.PCG", 0, {}));
	add_place_entry(place, entry(FileKind::Style, "a/S.STY", 1, {"D11"},
	    "U1"));
	EXPECT_EQ(place.files, (std::vector<std::string>{"a/P.PCG", "a/S.STY",
	    "a/Q.PCG", "a/S.STY"}));
	PlaceThings things;
	place_things(place, things);
	EXPECT_EQ(things.holders[program("D11")], (std::vector<size_t>{0, 2}));
	EXPECT_EQ(things.callers[program("D11")], (std::vector<size_t>{1, 3}));
	EXPECT_EQ(things.labels[program("D11")], "D11");
	// A11 is the keyboard's own: called, held by no file.
	EXPECT_TRUE(things.holders[program("A11")].empty());
	EXPECT_EQ(things.callers[program("A11")], (std::vector<size_t>{1}));
	size_t u1 = thing_at(CallKind::Style, slot_number(CallKind::Style,
	    "U1"));
	EXPECT_EQ(things.holders[u1], (std::vector<size_t>{1}));
	EXPECT_EQ(things.callers[u1], (std::vector<size_t>{3}));
	size_t u2 = thing_at(CallKind::Style, slot_number(CallKind::Style,
	    "U2"));
	EXPECT_EQ(things.holders[u2], (std::vector<size_t>{3}));
}

TEST(PlaceThings, PlacesJoinedKeepTheirFiles)
{
	PlaceEntries first, second;
	add_place_entry(first, entry(FileKind::ProgramSet, "a/P.PCG", 0, {}));
	add_place_entry(first, entry(FileKind::Style, "a/S.STY", 0, {}));
	// The same file goes on, then another.
	add_place_entry(second, entry(FileKind::Style, "a/S.STY", 1, {}));
	add_place_entry(second, entry(FileKind::Arrangement, "a/A.ARR", 0,
	    {}));
	append_place(first, second);
	EXPECT_TRUE(second.entries.empty());
	EXPECT_TRUE(second.files.empty());
	EXPECT_EQ(first.files, (std::vector<std::string>{"a/P.PCG", "a/S.STY",
	    "a/A.ARR"}));
	ASSERT_EQ(first.entries.size(), 4u);
	EXPECT_EQ(first.entries[2].file, 1u);
	EXPECT_EQ(first.entries[3].file, 2u);
	EXPECT_EQ(first.file_kinds[2], FileKind::Arrangement);
}

}  // namespace
