/*
 * Archives for tests, made by the real tools (zip, bsdtar, 7z, gcab, lha)
 * in a shell, and the slow hostile ones made once into a cache folder of
 * the build tree, for the unit and the end-to-end tests alike.  POSIX
 * systems only: the tools run there.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture.h"

// Whether the tool is on the PATH.
bool have_tool(const std::string &tool);

// Runs a shell command in dir, its output dropped; true when it succeeded.
bool run_in(const std::string &dir, const std::string &command);

// Writes a file of length bytes at path: bytes, then zeros.  The zeros
// are a hole where the file system allows, so that a file at the archive
// member limit costs no real disk; archive it with bsdtar's
// --no-read-sparse for the member to hold them as bytes.
void write_padded_file(const std::string &path, const Bytes &bytes,
    uint64_t length);

// The command with each OUT replaced by the quoted path out.
std::string replaced(std::string command, const std::string &out);

// How a slow archive is made: the command runs in a folder of its own
// and makes OUT, which is called name.
struct ArchiveRecipe {
	const char *name;
	const char *command;
};

// 2 GiB of zeros as the member "-", and a small S.STY.
extern const ArchiveRecipe bomb_zip;
// Twenty ZIPs of 60 MiB of zeros each, compressed again: over the
// budget its size allows.
extern const ArchiveRecipe nested_bomb_zip;
// A member of 100 MiB of zeros in a tar.gz, then a small one.
extern const ArchiveRecipe large_tgz;
// Twenty keyboard files of 60 MiB of zeros in a tar.bz2, read in one
// pass: over the budget its size allows.
extern const ArchiveRecipe bomb_tbz;
// 1,000 ZIPs each inside the next, the innermost holding L.STY.
extern const ArchiveRecipe deep_zip;
// 100,000 members in one folder.
extern const ArchiveRecipe many_zip;
// 100,001 empty members in one folder of a tar.xz: one past the bound.
extern const ArchiveRecipe too_many_txz;
// 300 empty members of a tar.xz, each 30,000 folders deep (5.6 KB).
extern const ArchiveRecipe deep_txz;
// A 7z of a million empty members, as bsdtar writes it (114 KB).
extern const ArchiveRecipe million_7z;
// Sixteen FAT16 images of 64 MiB, each holding the file P.PCG, in a ZIP
// of bzip2 members (10 KB).
extern const ArchiveRecipe fat16_zip;
// A floppy holding 130 copies of a ZIP of one FAT16 image of 64 MiB
// that holds P.PCG.
extern const ArchiveRecipe zips_floppy;

// A stick of 200 formatted floppies D100.IMG to D299.IMG, each holding
// P.PCG, in a ZIP and in a solid 7z.
extern const ArchiveRecipe stick_zip;
extern const ArchiveRecipe stick_7z;

// The archive made once into cache and kept there; empty when it could
// not be made.
std::string made_once(const std::string &cache, const ArchiveRecipe &recipe);

// The same, with the files given written into the recipe's folder first,
// for its command to use.
std::string made_once(const std::string &cache, const ArchiveRecipe &recipe,
    const std::vector<std::pair<std::string, Bytes>> &inputs);
