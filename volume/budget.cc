/*
 * The run's decompression budget.
 */
#include "volume/budget.h"

Budget &
run_budget()
{
	static Budget budget;
	return budget;
}

void
budget_reset()
{
	run_budget() = Budget{};
}

void
budget_allow(int64_t size)
{
	Budget &b = run_budget();
	if (size <= 0 || b.met)
		return;
	uint64_t more = static_cast<uint64_t>(size) <= UINT64_MAX /
	    budget_per_byte ? static_cast<uint64_t>(size) * budget_per_byte :
	    UINT64_MAX;
	b.allowed = more <= UINT64_MAX - b.allowed ? b.allowed + more :
	    UINT64_MAX;
}

bool
budget_charge(uint64_t n)
{
	Budget &b = run_budget();
	if (b.met)
		return false;
	if (n > b.allowed - b.used) {
		b.used = b.allowed;
		b.met = true;
		return false;
	}
	b.used += n;
	return true;
}

bool
budget_to_say()
{
	Budget &b = run_budget();
	if (!b.met || b.said)
		return false;
	b.said = true;
	return true;
}
