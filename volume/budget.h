/*
 * What a run may decompress, one budget for every container: 1 GiB, and
 * 1,100 times the bytes of the archives and disk images read from the
 * file system (deflate cannot expand beyond 1,032 times, and the other
 * methods rarely need more for real data).  Archives opened from images
 * and archives inside archives charge the same budget, so nesting cannot
 * multiply it.
 */
#pragma once

#include <cstdint>

constexpr uint64_t budget_base = uint64_t{1} << 30;
constexpr uint64_t budget_per_byte = 1100;

struct Budget {
	uint64_t allowed = budget_base;
	uint64_t used = 0;
	bool met = false;   // once met, nothing more is decompressed
	bool said = false;  // and that was said
};

// The run's budget as it stands.  A process runs one search; tests that
// run more than one in a process start each with budget_reset().
Budget run_budget();
void budget_reset();

// Widens the budget for a container of size bytes read from the file
// system.
void budget_allow(int64_t size);

// Charges n bytes; false once the budget is met (from this charge on).
bool budget_charge(uint64_t n);

// Whether the budget is met and nobody said so yet; the caller who asks
// says it.
bool budget_to_say();
