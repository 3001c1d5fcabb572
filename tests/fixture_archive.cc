/*
 * Archives for tests, made by the real tools.
 */
#include "tests/fixture_archive.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// Makes test archives by running shell commands, and keeps the slow ones in a cache folder. An
// ArchiveRecipe pairs a file name with a command; made_once puts a path in a work folder in place
// of OUT, runs the command there through run_in and renames the result into the cache, where later
// calls find it. Recipes that use P.PCG do not make it themselves, so they need the made_once that
// takes input files.
bool
have_tool(const std::string &tool)
{
	return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str())
	    == 0;
}

bool
run_in(const std::string &dir, const std::string &command)
{
	// The braces make the redirection cover the whole command and not just its last part. The &&
	// keeps the command from running in another folder when cd fails.
	std::string line = "cd '" + dir + "' && { " + command +
	    "; } >/dev/null 2>&1";
	return std::system(line.c_str()) == 0;
}

void
write_padded_file(const std::string &path, const Bytes &bytes,
    uint64_t length)
{
	// The order matters: resizing adds the zeros after the bytes. A length below their number
	// would cut them.
	write_file(path, bytes);
	std::error_code error;
	std::filesystem::resize_file(path, length, error);
	if (error) {
		std::fprintf(stderr, "cannot lengthen %s: %s\n", path.c_str(),
		    error.message().c_str());
		std::abort();
	}
}

std::string
replaced(std::string command, const std::string &out)
{
	std::string quoted = "'" + out + "'";
	// The search goes on after the inserted path, so a path that itself contains OUT is not
	// replaced again.
	for (size_t at = command.find("OUT"); at != std::string::npos;
	    at = command.find("OUT", at + quoted.size()))
		command.replace(at, 3, quoted);
	return command;
}

// The second zip call adds S.STY to the archive the first one made, so it comes after the large
// member.
const ArchiveRecipe bomb_zip = {"bomb.zip",
    "head -c 2G /dev/zero | zip -q -1 OUT - && "
    "echo small > S.STY && zip -q OUT S.STY && rm S.STY"};

const ArchiveRecipe nested_bomb_zip = {"zipped-bombs.zip",
    "head -c 60M /dev/zero > Z.PCG && zip -q -9 one.zip Z.PCG && "
    "for i in $(seq 1 20); do cp one.zip in$i.zip; done && "
    "zip -q -9 OUT in*.zip && rm Z.PCG one.zip in*.zip"};

const ArchiveRecipe large_tgz = {"large.tgz",
    "mkdir -p large && head -c 100M /dev/zero > large/A.PCG && "
    "echo after > large/B.STY && bsdtar -czf OUT -C large A.PCG B.STY "
    "&& rm -r large"};

const ArchiveRecipe bomb_tbz = {"bomb.tar.bz2",
    "head -c 60M /dev/zero > Z.PCG && "
    "for i in $(seq 10 29); do cp Z.PCG Z$i.PCG; done && "
    "bsdtar -cjf OUT Z??.PCG && rm Z*.PCG"};

const ArchiveRecipe deep_zip = {"deep.zip",
    "echo deep > L.STY && zip -q -0 l0.zip L.STY && "
    "for i in $(seq 1 999); do mv l$((i-1)).zip l.zip && "
    "zip -q -0 l$i.zip l.zip && rm l.zip; done && mv l999.zip OUT && "
    "rm L.STY"};

const ArchiveRecipe many_zip = {"many.zip",
    "mkdir -p many && cd many && seq -f '%06g.STY' 100000 | "
    "xargs touch && echo last > 100000.STY && zip -q -r OUT . && "
    "cd .. && rm -r many"};

const ArchiveRecipe too_many_txz = {"too-many.tar.xz",
    "mkdir -p many && cd many && seq -f '%06g.STY' 100001 | "
    "xargs touch && bsdtar -cJf OUT * && cd .. && rm -r many"};

// An mtree list of empty files, one a line of seq's output,
// that bsdtar archives with none of them on disk: their contents are the
// empty file E.
#define EMPTY_FILES_MTREE(lines) \
    ": > E && { echo '#mtree'; " lines \
    " | sed 's|$| type=file size=0 mode=0644 contents=E|'; } > members && "

// printf repeats its format for each argument and %.0s prints nothing of it, so $d becomes "d/"
// 30,000 times. The numbers 100 to 399 give the 300 members.
const ArchiveRecipe deep_txz = {"deep.tar.xz",
    "d=$(printf 'd/%.0s' $(seq 30000)) && "
    EMPTY_FILES_MTREE("seq -f \"./$d%g.STY\" 100 399")
    "bsdtar -cJf OUT @members && rm members E"};

const ArchiveRecipe million_7z = {"million.7z",
    EMPTY_FILES_MTREE("seq -f './%07g.STY' 1000000")
    "bsdtar --format 7zip -cf OUT @members && rm members E"};

// mkfs.fat counts in blocks of 1 KiB, so 65536 of them make 64 MiB.
const ArchiveRecipe fat16_zip = {"fat16.zip",
    "mkfs.fat -F 16 -C big.img 65536 && "
    "MTOOLS_SKIP_CHECK=1 mcopy -i big.img P.PCG :: && "
    "for i in $(seq 10 25); do cp big.img BIG$i.IMG; done && "
    "zip -q -9 -Z bzip2 OUT BIG*.IMG && rm big.img BIG*.IMG P.PCG"};

// The variable is exported because two mcopy calls need it.
const ArchiveRecipe zips_floppy = {"zips.img",
    "export MTOOLS_SKIP_CHECK=1; mkfs.fat -F 16 -C BIG.IMG 65536 && "
    "mcopy -i BIG.IMG P.PCG :: && zip -q -9 -Z bzip2 one.zip BIG.IMG && "
    "mkfs.fat -C OUT 1440 && for i in $(seq 100 229); do "
    "cp one.zip Z$i.ZIP; done && mcopy -i OUT Z*.ZIP :: && "
    "rm BIG.IMG one.zip Z*.ZIP P.PCG"};

// The text ends in &&, so a recipe must go on with its own archive command and then remove the
// images.
#define STICK_OF_FLOPPIES \
    "mkfs.fat -C one.img 1440 && MTOOLS_SKIP_CHECK=1 mcopy -i one.img " \
    "P.PCG :: && for i in $(seq 100 299); do cp one.img D$i.IMG; done && "

const ArchiveRecipe stick_zip = {"stick.zip",
    STICK_OF_FLOPPIES "zip -q OUT D*.IMG && rm one.img D*.IMG P.PCG"};

const ArchiveRecipe stick_7z = {"stick.7z",
    STICK_OF_FLOPPIES "7z a -bd -ms=on OUT D*.IMG && rm one.img D*.IMG P.PCG"};

std::string
made_once(const std::string &cache, const ArchiveRecipe &recipe)
{
	return made_once(cache, recipe, {});
}

std::string
made_once(const std::string &cache, const ArchiveRecipe &recipe,
    const std::vector<std::pair<std::string, Bytes>> &inputs)
{
	std::string path = cache + "/" + recipe.name;
	// A cached archive is returned by name alone. After a change to a recipe's command the old
	// file must be deleted, or it stays in use.
	if (std::filesystem::exists(path))
		return path;
	// The process id keeps two test programs that make the same archive at once out of each
	// other's folder. The folder lies next to the final path, so the rename need not cross file
	// systems.
	std::string work = path + ".making" + std::to_string(getpid());
	std::filesystem::create_directories(work);
	for (const auto &[name, bytes] : inputs)
		write_file(work + "/" + name, bytes);
	// The name ends as the archive's does: zip adds ".zip" otherwise.
	std::string out = work + "/" + recipe.name;
	bool made = run_in(work, replaced(recipe.command, out));
	std::error_code error;
	// The archive gets its final name only after the command has succeeded, so a half-written one
	// is not taken for a cached one.
	if (made)
		std::filesystem::rename(out, path, error);
	std::filesystem::remove_all(work, error);
	return made && !error ? path : "";
}
