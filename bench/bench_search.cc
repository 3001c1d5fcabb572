/*
 * The inner loops: the matcher on one name, and the search of one full
 * name table, which gathers its hits for the form to write.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/keyboard_files.h"
#include "search/match.h"
#include "search/table_search.h"

namespace {

// 400 names as a program set holds them, padded with spaces.
std::vector<char>
name_table()
{
	static const char *const words[] = {"GrandPiano", "Strings", "Brass 2",
		"E.Piano 1", "Slow Str", "Jazz Organ", "Choir", "Flute",
		"Pizzicato", "Vibes"};
	std::vector<char> table(400 * name_width, ' ');
	for (int i = 0; i < 400; i++) {
		const char *w = words[i % 10];
		std::memcpy(table.data() + i * name_width, w, std::strlen(w));
	}
	return table;
}

void
match_typical(benchmark::State &state)
{
	const char name[] = "GrandPiano";
	for (auto _ : state)
		benchmark::DoNotOptimize(match_name(name, 10, "PIANO", 5));
}
BENCHMARK(match_typical);

// Against 400 names: the plain recursion needs about 10^16 calls a name.
void
match_many_stars(benchmark::State &state)
{
	std::vector<char> table = name_table();
	std::string pattern(200, '*');
	pattern += 'Q';
	for (auto _ : state)
		for (int i = 0; i < 400; i++)
			benchmark::DoNotOptimize(match_name(table.data() +
			    i * name_width, name_width, pattern.data(),
			    static_cast<long>(pattern.size())));
}
BENCHMARK(match_many_stars)->Unit(benchmark::kMillisecond);

void
search_table(benchmark::State &state, const char *pattern)
{
	std::vector<char> table = name_table();
	const char *patterns[] = {pattern};
	std::vector<NameHit> hits;
	for (auto _ : state) {
		hits.clear();
		search_name_table(0x39, table.data(),
		    static_cast<long>(table.size()), name_width, 1, patterns, hits);
		benchmark::DoNotOptimize(hits.data());
	}
}
BENCHMARK_CAPTURE(search_table, no_hits, "Marimba");
BENCHMARK_CAPTURE(search_table, tenth_hits, "piano");

}  // namespace

BENCHMARK_MAIN();
