/*
 * The walk's jobs: the files, disk images and archives of the folders of
 * the file system, each read and searched on one of a pool of threads,
 * while the walking thread writes what each found in the walk's order,
 * byte for byte as one thread would have.  A job may hand out jobs of its
 * own (the images and archives inside an image), whose findings are
 * written where its own stood when it handed them out.
 */
#pragma once

#include <functional>
#include <memory>

#include "files/walk_report.h"

class WalkJobs;
class RunningJob;  // a job as it runs, to hand out jobs of its own

// Stops the threads, writing nothing more: for a walk that ends early.
struct WalkJobsEnd {
	void operator()(WalkJobs *jobs) const;
};
using WalkJobsHeld = std::unique_ptr<WalkJobs, WalkJobsEnd>;

// One job: it reports to report and counts in work (null when nothing is
// counted), and returns 1 when it found a name, else 0.  running is the
// job itself, or null where it may hand nothing out.
using JobWork = std::function<int(WalkReport &report, ScanWork *work,
    RunningJob *running)>;

// Starts threads threads for a walk that reports to out and counts in
// work, when given.
WalkJobsHeld walk_jobs_start(int threads, WalkReport &out,
    ScanWork *work);

// What the walking thread reports to while jobs run: what it says comes
// after what the jobs handed out before found.
WalkReport &walk_jobs_report(WalkJobs &jobs);

// What a job of a disk image or an archive weighs, against a keyboard
// file's 1, when the pool tells whether one thread more is worth its
// start.
constexpr size_t container_weight = 64;

// Hands a job out, in the walk's order, together with the ones after it
// up to n jobs, or up to anything else this thread reports; weight is
// about how many keyboard files' work it is.  When the jobs in flight
// fill the window, first writes what the earliest found, as far as it
// takes.
void walk_jobs_add(WalkJobs &jobs, size_t n, JobWork work, size_t weight);

// Writes what every job found, waiting for them, and stops the threads;
// 1 when any job found a name, else 0.  Their counts are then in out's
// and in work.
int walk_jobs_finish(WalkJobs &jobs);

// How many bytes a job that the running one hands out may hold until it
// is done (what it reads, copied); 0 when no more may be handed out now.
size_t walk_jobs_room(RunningJob &running);

// Hands out a job of the running one's, which holds bytes until it is
// done: what it finds is written where the running job's report stands
// now.
void walk_jobs_add_inner(RunningJob &running, size_t bytes, JobWork work);
