/*
 * The names of archive members: split into folders, and read as their
 * bytes were meant where the archive does not say.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits a member's name into its folders and name: at '/' and '\', with
// empty parts and "." left out, and ".." taking back the part before it
// where there is one: a name never leaves the archive's top.
std::vector<std::string> name_parts(const std::string &name);

// The parts joined by '/'.
std::string joined(const std::vector<std::string> &parts);

// A name without the UTF-8 mark, which libarchive read as code page 437,
// as its bytes meant it: Info-ZIP on Linux and other tools write UTF-8
// names without the mark, so bytes that are UTF-8 with a character beyond
// ASCII are taken as UTF-8, and any others as code page 437.  A name with
// a character outside code page 437 came with the mark, and stays.
std::string name_as_meant(const std::string &name);

// A name's bytes as libarchive could not convert them: UTF-8 where they
// are, else code page 437, as UTF-8.
std::string raw_name_as_meant(const std::string &bytes);
