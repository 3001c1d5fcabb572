/*
 * The walk's jobs.
 *
 * Each job, and each run of what the walking thread says between jobs,
 * is a slot, in the walk's order.  The pool's threads take the jobs in
 * that order, and each records what its job reports: every entry as the
 * form prepares it (its record read there, through the file still open),
 * every message, every place left.  The walking thread writes the slots
 * in order: the first one's records as they come, each later one's when
 * it is the first.  It walks on while fewer than the window's slots
 * wait, so the folders are read ahead of the searches, and it writes
 * while it waits for room.
 *
 * While the jobs that are not the first hold more than held_limit bytes
 * of records between them, each waits before it records more; the first
 * never waits, and the pool takes the jobs in order, so the first is
 * always running or done and the walk always moves on.  Memory stays
 * held_limit beyond what the threads work with.  Each waits on a signal
 * of its own: the writer for the first slot, the jobs for room.
 */
#include "files/walk_jobs.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace {

constexpr size_t held_limit = 4 * 1024 * 1024;
constexpr size_t batch_length = 64;  // records handed over at once
constexpr int window_per_thread = 4;

// One thing a job reported.
struct Record {
	enum class What : uint8_t { Entry, Message, LeftOutMessage, PlaceDone };
	What what;
	std::unique_ptr<PreparedEntry> entry;
	std::string text;  // the message's line, or the place as it is named
	std::string path;  // where the place's files' paths begin
	FileKind kind = FileKind::None;  // the left-out file's, of its message
};

// The prepared entry of a hit, marked chosen or not.
std::unique_ptr<PreparedEntry>
prepared_entry(const EntrySink &form, FileKind kind, const FileRef &file,
    const NameHit &hit, bool chosen)
{
	std::unique_ptr<PreparedEntry> entry = form.prepare(kind, file, hit);
	entry->chosen = chosen;
	return entry;
}

size_t
record_bytes(const Record &r)
{
	return sizeof r + r.text.size() + r.path.size() +
	    (r.entry != nullptr ? r.entry->bytes : 0);
}

struct Slot {
	JobWork work;  // none: what the walking thread said
	std::vector<Record> records;  // handed over, not yet written
	size_t held = 0;  // their bytes
	bool done = false;
	RunCounts counts;
	ScanWork counted{};
	int found = 0;
};

void
add_work(ScanWork &to, const ScanWork &from)
{
	to.folders_read += from.folders_read;
	to.files_searched += from.files_searched;
	to.file_bytes += from.file_bytes;
	to.directory_bytes += from.directory_bytes;
	to.archive_bytes += from.archive_bytes;
	to.archive_again += from.archive_again;
}

}  // namespace

class WalkJobs {
public:
	WalkJobs(int threads, WalkReport &out, ScanWork *work);

	void add(JobWork work, size_t n);
	int finish();
	void stop();
	WalkReport &report() { return walker_report; }

	// For the sinks below.
	bool idle();
	void walker_record(Record record);
	void hand_over(Slot &slot, std::vector<Record> &batch, bool last,
	    int found);
	void write_one(Record &record);
	const EntrySink &form() const { return out.sink; }
	EntrySink &form() { return out.sink; }

private:
	class WalkerSink : public EntrySink {
	public:
		explicit WalkerSink(WalkJobs &jobs) : jobs(jobs) {}
		void entry(FileKind kind, const FileRef &file,
		    const NameHit &hit, bool chosen) override;
		std::unique_ptr<PreparedEntry>
		prepare(FileKind kind, const FileRef &file,
		    const NameHit &hit) const override
		{
			return jobs.form().prepare(kind, file, hit);
		}
		void prepared(PreparedEntry &entry) override
		{
			jobs.form().prepared(entry);
		}
		bool every_file() const override
		{
			return jobs.form().every_file();
		}
		void message(const std::string &line) override;
		void left_out_message(FileKind kind,
		    const std::string &line) override;
		void place_done(const std::string &path,
		    const std::string &text) override;

	private:
		WalkJobs &jobs;
	};

	void serve();
	void hand_out();
	void write(size_t most);

	WalkReport &out;
	ScanWork *work;
	size_t most_threads;
	size_t window;
	size_t resting = 0;  // threads waiting for a job
	std::mutex lock;
	std::condition_variable job_waiting;  // for the pool
	std::condition_variable first_moved;  // the first slot's records
	                                      // handed over, or it is done
	std::condition_variable room;  // records written
	size_t held = 0;  // by the slots that are not the first
	int waiting_for_room = 0;
	std::deque<std::unique_ptr<Slot>> slots;  // not yet written, in order
	std::deque<Slot *> waiting;  // jobs no thread has taken yet
	std::vector<JobWork> gathered;  // to be handed out as one
	bool stopping = false;
	bool walked = false;  // the walk is done: so is its last slot
	int found = 0;
	std::vector<std::thread> threads;
	WalkerSink walker_sink{*this};
	WalkReport walker_report;
};

namespace {

// What one job reports, recorded until its turn.
class JobSink : public EntrySink {
public:
	JobSink(WalkJobs &jobs, Slot &slot) : jobs(jobs), slot(slot) {}

	void
	entry(FileKind kind, const FileRef &file, const NameHit &hit,
	    bool chosen) override
	{
		add({Record::What::Entry, prepared_entry(jobs.form(), kind,
		    file, hit, chosen), {}, {}, kind});
	}

	std::unique_ptr<PreparedEntry>
	prepare(FileKind kind, const FileRef &file,
	    const NameHit &hit) const override
	{
		return jobs.form().prepare(kind, file, hit);
	}

	void
	prepared(PreparedEntry &) override
	{
	}

	bool every_file() const override { return jobs.form().every_file(); }

	void
	message(const std::string &line) override
	{
		add({Record::What::Message, nullptr, line, {}});
	}

	void
	left_out_message(FileKind kind, const std::string &line) override
	{
		add({Record::What::LeftOutMessage, nullptr, line, {}, kind});
	}

	void
	place_done(const std::string &path, const std::string &text) override
	{
		add({Record::What::PlaceDone, nullptr, text, path});
	}

	void
	end_job(int found)
	{
		jobs.hand_over(slot, batch, true, found);
	}

private:
	void
	add(Record record)
	{
		batch.push_back(std::move(record));
		if (batch.size() >= batch_length)
			jobs.hand_over(slot, batch, false, 0);
	}

	WalkJobs &jobs;
	Slot &slot;
	std::vector<Record> batch;
};

}  // namespace

// The threads start as the jobs come, while none is idle: a walk of a few
// files starts a few.
WalkJobs::WalkJobs(int count, WalkReport &out, ScanWork *work)
    : out(out), work(work), most_threads(static_cast<size_t>(count)),
      window(static_cast<size_t>(count) * window_per_thread),
      walker_report{walker_sink, out.counts, out.errors_terminal}
{
}

// A thread of the pool: takes the jobs in order until the walk is done.
void
WalkJobs::serve()
{
	thread_own_files();
	std::unique_lock<std::mutex> hold(lock);
	for (;;) {
		resting++;
		job_waiting.wait(hold, [this] {
			return stopping || !waiting.empty();
		});
		resting--;
		if (stopping)
			return;
		Slot &slot = *waiting.front();
		waiting.pop_front();
		hold.unlock();
		JobSink sink(*this, slot);
		WalkReport report{sink, slot.counts, out.errors_terminal};
		int found_here = slot.work(report, work != nullptr ?
		    &slot.counted : nullptr);
		sink.end_job(found_here);
		hold.lock();
	}
}

void
WalkJobs::hand_over(Slot &slot, std::vector<Record> &batch, bool last,
    int found_here)
{
	std::unique_lock<std::mutex> hold(lock);
	bool first = slots.front().get() == &slot;
	if (!stopping) {
		for (Record &r : batch) {
			size_t n = record_bytes(r);
			slot.held += n;
			if (!first)
				held += n;
			slot.records.push_back(std::move(r));
		}
	}
	batch.clear();
	if (last) {
		slot.found = found_here;
		slot.done = true;
	}
	if (first) {
		first_moved.notify_one();
		return;
	}
	if (last)
		return;
	waiting_for_room++;
	room.wait(hold, [&] {
		return stopping || held <= held_limit ||
		    slots.front().get() == &slot;
	});
	waiting_for_room--;
}

// Whether nothing waits to be written: what this thread says then goes
// out at once.  Jobs gathered are handed out first.
bool
WalkJobs::idle()
{
	hand_out();
	std::lock_guard<std::mutex> hold(lock);
	return slots.empty();
}

// Keeps what the walking thread says while slots wait, in a slot of its
// own after them.
void
WalkJobs::walker_record(Record record)
{
	std::lock_guard<std::mutex> hold(lock);
	if (slots.empty() || slots.back()->work)
		slots.push_back(std::make_unique<Slot>());
	slots.back()->records.push_back(std::move(record));
}

void
WalkJobs::write_one(Record &r)
{
	switch (r.what) {
	case Record::What::Entry:
		out.sink.prepared(*r.entry);
		break;
	case Record::What::Message:
		out.sink.message(r.text);
		break;
	case Record::What::LeftOutMessage:
		out.sink.left_out_message(r.kind, r.text);
		break;
	case Record::What::PlaceDone:
		out.sink.place_done(r.path, r.text);
		break;
	}
}

// Writes the slots' records in order, as far as they are there, and
// waits for more while more than most slots wait.  A slot of the walking
// thread's is done once a job follows it, or the walk is.
void
WalkJobs::write(size_t most)
{
	std::unique_lock<std::mutex> hold(lock);
	std::vector<Record> taken;
	while (!slots.empty()) {
		Slot &first = *slots.front();
		if (!first.records.empty()) {
			taken.swap(first.records);
			first.held = 0;
			hold.unlock();
			for (Record &r : taken)
				write_one(r);
			taken.clear();
			hold.lock();
			continue;
		}
		if (first.done || (!first.work && (slots.size() > 1 ||
		    walked))) {
			out.counts.keyboard_files += first.counts.keyboard_files;
			out.counts.trouble |= first.counts.trouble;
			if (work != nullptr)
				add_work(*work, first.counted);
			found |= first.found;
			slots.pop_front();
			// The next is the first now: what it holds is written
			// next, and counts against nobody's room.
			if (!slots.empty()) {
				held -= slots.front()->held;
				if (waiting_for_room > 0)
					room.notify_all();
			}
			continue;
		}
		if (slots.size() <= most)
			break;
		first_moved.wait(hold);
	}
}

// Gathers jobs to hand out together, n at most.
void
WalkJobs::add(JobWork job, size_t n)
{
	gathered.push_back(std::move(job));
	if (gathered.size() >= n)
		hand_out();
}

// Hands the jobs gathered out as one.
void
WalkJobs::hand_out()
{
	if (gathered.empty())
		return;
	JobWork all = [works = std::move(gathered)](WalkReport &report,
	    ScanWork *counted) {
		int found_here = 0;
		for (const JobWork &w : works)
			found_here |= w(report, counted);
		return found_here;
	};
	gathered.clear();
	write(window - 1);
	std::lock_guard<std::mutex> hold(lock);
	slots.push_back(std::make_unique<Slot>());
	slots.back()->work = std::move(all);
	waiting.push_back(slots.back().get());
	if (resting >= waiting.size() || threads.size() >= most_threads)
		job_waiting.notify_one();
	else
		threads.emplace_back([this] { serve(); });
}

int
WalkJobs::finish()
{
	hand_out();
	{
		std::lock_guard<std::mutex> hold(lock);
		walked = true;
	}
	write(0);
	stop();
	return found;
}

void
WalkJobs::stop()
{
	{
		std::lock_guard<std::mutex> hold(lock);
		stopping = true;
	}
	job_waiting.notify_all();
	room.notify_all();
	for (std::thread &t : threads)
		if (t.joinable())
			t.join();
}

void
WalkJobs::WalkerSink::entry(FileKind kind, const FileRef &file,
    const NameHit &hit, bool chosen)
{
	if (jobs.idle())
		jobs.form().entry(kind, file, hit, chosen);
	else
		jobs.walker_record({Record::What::Entry, prepared_entry(
		    jobs.form(), kind, file, hit, chosen), {}, {}, kind});
}

void
WalkJobs::WalkerSink::message(const std::string &line)
{
	if (jobs.idle())
		jobs.form().message(line);
	else
		jobs.walker_record({Record::What::Message, nullptr, line, {}});
}

void
WalkJobs::WalkerSink::left_out_message(FileKind kind, const std::string &line)
{
	if (jobs.idle())
		jobs.form().left_out_message(kind, line);
	else
		jobs.walker_record({Record::What::LeftOutMessage, nullptr, line,
		    {}, kind});
}

void
WalkJobs::WalkerSink::place_done(const std::string &path,
    const std::string &text)
{
	if (jobs.idle())
		jobs.form().place_done(path, text);
	else
		jobs.walker_record({Record::What::PlaceDone, nullptr, text,
		    path});
}

void
WalkJobsEnd::operator()(WalkJobs *jobs) const
{
	jobs->stop();
	delete jobs;
}

WalkJobsHeld
walk_jobs_start(int threads, WalkReport &out, ScanWork *work)
{
	return WalkJobsHeld(new WalkJobs(threads, out, work));
}

WalkReport &
walk_jobs_report(WalkJobs &jobs)
{
	return jobs.report();
}

void
walk_jobs_add(WalkJobs &jobs, size_t n, JobWork work)
{
	jobs.add(std::move(work), n);
}

int
walk_jobs_finish(WalkJobs &jobs)
{
	return jobs.finish();
}
