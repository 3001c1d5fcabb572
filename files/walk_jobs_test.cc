/*
 * The pool's jobs, written in order whatever their timing: jobs whose
 * findings fill the room that jobs ahead of the first may hold, so that
 * they wait for the writer, and jobs that end out of order.
 */
#include "files/walk_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "files/entry_sink.h"

namespace {

// An entry that says it takes much memory, so that a few fill the room.
struct BigEntry : PreparedEntry {
	int id = 0;
};

constexpr size_t big_entry_bytes = 256 * 1024;

// A form that keeps the ids of the entries it is given, in order.
class IdSink : public EntrySink {
public:
	void
	entry(FileKind, const FileRef &, const NameHit &hit, bool) override
	{
		ids.push_back(hit.index);
	}

	std::unique_ptr<PreparedEntry>
	prepare(FileKind, const FileRef &, const NameHit &hit) const override
	{
		auto e = std::make_unique<BigEntry>();
		e->id = hit.index;
		e->bytes = big_entry_bytes;
		return e;
	}

	void
	prepared(PreparedEntry &entry) override
	{
		ids.push_back(static_cast<BigEntry &>(entry).id);
	}

	std::vector<int> ids;
};

struct Case {
	int threads;
	int jobs;
	int entries;   // each job's
	int slow_job;  // takes a while before it finds, or -1
	int many = 0;  // the first many jobs find 200 entries each
};

int
entries_of(const Case &c, int job)
{
	return job < c.many ? 200 : c.entries;
}

// Runs the jobs of the case on the pool, and the ids in the order
// written.
std::vector<int>
run_jobs(const Case &c)
{
	IdSink sink;
	RunCounts counts;
	WalkReport out{sink, counts};
	WalkJobsHeld jobs = walk_jobs_start(c.threads, out, nullptr);
	for (int j = 0; j < c.jobs; j++)
		walk_jobs_add(*jobs, 1, [j, c](WalkReport &report, ScanWork *,
		    RunningJob *) {
			if (j == c.slow_job)
				std::this_thread::sleep_for(
				    std::chrono::milliseconds(50));
			FileRef file{"K000000.PCG"};
			for (int k = 0; k < entries_of(c, j); k++) {
				NameHit hit{j * 1000 + k, "", 0};
				report.sink.entry(FileKind::ProgramSet, file, hit,
				    true);
			}
			return 1;
		}, container_weight);
	EXPECT_EQ(walk_jobs_finish(*jobs), 1);
	return sink.ids;
}

class WalkJobsOrder : public testing::TestWithParam<Case> {};

TEST_P(WalkJobsOrder, WrittenInTheOrderHandedOut)
{
	const Case &c = GetParam();
	std::vector<int> want;
	for (int j = 0; j < c.jobs; j++)
		for (int k = 0; k < entries_of(c, j); k++)
			want.push_back(j * 1000 + k);
	EXPECT_EQ(run_jobs(c), want);
}

// Jobs of 200 entries hand them over in batches, and those past the first
// wait for room once a few batches are held; a slow first job, or one in
// the middle, lets the ones after it end first.  Where two such jobs come
// first and a few small ones after, the second waits for room while the
// first ends and nothing else is left to run.
const Case cases[] = {
	{2, 40, 200, -1},
	{8, 40, 200, -1},
	{8, 60, 200, 0},
	{3, 60, 200, 20},
	{8, 200, 3, 0},
	{8, 200, 3, 100},
	{2, 6, 1, -1, 2},
	{2, 9, 1, 0, 2},
	{4, 12, 1, -1, 3},
};

INSTANTIATE_TEST_SUITE_P(Pool, WalkJobsOrder, testing::ValuesIn(cases));

}  // namespace
