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
