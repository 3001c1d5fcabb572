/*
 * The run's decompression budget, shared by the threads that read
 * containers: each charge is taken under one lock.
 */
#include "volume/budget.h"

#include <mutex>

namespace {

struct Shared {
	std::mutex lock;
	Budget budget;
};

Shared &
shared()
{
	// Built on first use; C++ makes threads that race here wait for that one construction.
	static Shared s;
	return s;
}

}  // namespace

Budget
run_budget()
{
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	return s.budget;
}

void
budget_reset()
{
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	s.budget = Budget{};
}

void
budget_allow(int64_t size)
{
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	Budget &b = s.budget;
	// Once met, the budget stays met until a reset: a later container cannot widen it.
	if (size <= 0 || b.met)
		return;
	// Product and sum both stop at UINT64_MAX, as a wrapped value could shrink the budget.
	uint64_t more = static_cast<uint64_t>(size) <= UINT64_MAX /
	    budget_per_byte ? static_cast<uint64_t>(size) * budget_per_byte :
	    UINT64_MAX;
	b.allowed = more <= UINT64_MAX - b.allowed ? b.allowed + more :
	    UINT64_MAX;
}

bool
budget_charge(uint64_t n)
{
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	Budget &b = s.budget;
	if (b.met)
		return false;
	// used never exceeds allowed, so this cannot wrap, as used + n could. With 100 left, 100
	// passes and 101 fails.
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
	Shared &s = shared();
	std::lock_guard<std::mutex> hold(s.lock);
	Budget &b = s.budget;
	if (!b.met || b.said)
		return false;
	// Set under the lock that tested it, so that only one thread gets true.
	b.said = true;
	return true;
}
