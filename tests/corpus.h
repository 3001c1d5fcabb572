/*
 * The benchmark corpus: many keyboard files of realistic size and
 * content, a fifth of each kind, the same for the same seed.  About one
 * entry in a hundred is named after the marker word, for selective
 * searches.
 */
#pragma once

#include <cstdint>
#include <string>

constexpr char corpus_marker[] = "Marimba";

// Writes count files into dir.
void write_corpus(const std::string &dir, long count, uint32_t seed);

// A floppy emulator's stick: count 1.44 MB images DSKA0000.IMG, … in
// dir/images, each holding ten corpus files, two of each kind; and the
// same files unpacked into folders of the same names in dir/folders.
void write_stick(const std::string &dir, long count, uint32_t seed);
