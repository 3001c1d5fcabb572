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
 * of its own: the writer for the first slot, the jobs for room.  Waking a
 * thread costs about what a few files' search does, so a writer that has
 * caught up with the jobs is woken for a good part of the window at once,
 * or a few milliseconds after what it waits for is found, and no thread
 * is woken, or a job's records let go of, under the lock.
 *
 * A job's own jobs (inner jobs) are slots too, each held by a record of
 * the job that handed it out, where its findings are to be written.  The
 * threads take them before the walk's next jobs, as the writer will come
 * to them first.  While the writer writes an inner job's records, that
 * one is the first, and the job that handed it out may wait for room;
 * when the writer comes to an inner job that no thread has taken, it runs
 * it itself, as every thread may be waiting for room.  Inner jobs in
 * flight are no more than the window, and the bytes they hold no more
 * than inner_bytes_limit.
 */
#include "files/walk_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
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
constexpr size_t inner_bytes_limit = 16 * 1024 * 1024;
// A thread more is started for each so much work handed out: a thread's
// start and its wakes cost about what a few dozen small keyboard files'
// search does, so that a walk of a hundred files starts two, not eight.
// An image or an archive is worth a thread of its own.
constexpr size_t weight_per_thread = container_weight;
// How long the writer waits for more jobs to be done, once the first is.
constexpr std::chrono::milliseconds writer_patience{5};
// The most bytes of records written that wait for their thread to let
// go of them; beyond it the writer lets go of them itself.
constexpr size_t written_limit = 256 * 1024;

struct Slot;

constexpr size_t no_owner = SIZE_MAX;

// One thing a job reported.
struct Record {
	enum class What : uint8_t {
		Entry, Message, LeftOutMessage, PlaceDone, Inner
	};
	What what;
	std::unique_ptr<PreparedEntry> entry;
	std::string text;  // the message's line, or the place as it is named
	std::string path;  // where the place's files' paths begin
	FileKind kind = FileKind::None;  // the left-out file's, of its message
	std::shared_ptr<Slot> inner{};  // an inner job, written here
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

// Records written, to be let go of by the thread that made them, and
// their bytes.
struct Written {
	std::vector<std::vector<Record>> records;
	size_t bytes = 0;
};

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
	bool taken = false;  // by a thread, or by the writer
	bool inner = false;  // handed out by a job
	size_t owner = no_owner;  // the pool's thread that runs it
	size_t copy = 0;     // the bytes an inner job holds until done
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

	void add(JobWork work, size_t n, size_t weight);
	int finish();
	void stop();
	WalkReport &report() { return walker_report; }

	// For the sinks below.
	bool idle();
	void walker_record(Record record);
	void hand_over(Slot &slot, std::vector<Record> &batch, bool last,
	    int found);
	void write_one(Record &record);
	size_t inner_room();
	void add_inner(std::shared_ptr<Slot> slot);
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

	void serve(size_t me);
	void take_written(size_t me, Written &to);
	void run(Slot &slot);
	void run_here(Slot &slot);
	void hand_out();
	// What a caller of start_or_wake does once it has let go of the lock.
	struct Rouse {
		enum class What : uint8_t { None, Wake, Start } what;
		size_t thread;  // the one to start
	};
	Rouse start_or_wake();
	void rouse(Rouse r);
	void start_thread(size_t me);
	void write(size_t most, size_t down_to);
	void write_inner(Slot &slot);
	void write_held(Slot &slot, std::unique_lock<std::mutex> &hold);
	void take_counts(Slot &slot);
	void end(Slot &slot, int found);
	Slot *writing();
	bool done_with(const Slot &slot, bool last) const;
	bool wakes_writer(bool is_first, bool last) const;

	WalkReport &out;
	ScanWork *work;
	size_t most_threads;
	size_t window;
	size_t resting = 0;  // threads waiting for a job
	std::mutex lock;
	std::condition_variable job_waiting;  // for the pool
	std::condition_variable first_moved;  // the writer has something to
	                                      // do: see wakes_writer
	// While the writer waits between the walk's jobs, the most slots it
	// waits for, and since when it waits.
	size_t writer_goal = 0;
	std::chrono::steady_clock::time_point writer_slept{};
	bool writer_waits = false;
	std::condition_variable room;  // records written
	size_t held = 0;  // by the slots that are not the first
	int waiting_for_room = 0;
	std::deque<std::unique_ptr<Slot>> slots;  // not yet written, in order
	std::deque<Slot *> waiting;  // jobs no thread has taken yet
	std::deque<Slot *> inner_waiting;  // likewise, inner jobs
	std::vector<Slot *> writing_inner;  // the inner jobs being written,
	                                    // each inside the one before
	size_t inner_count = 0;  // inner jobs not yet done
	size_t inner_bytes = 0;  // the bytes they hold
	std::vector<JobWork> gathered;  // to be handed out as one
	size_t gathered_weight = 0;
	size_t weight = 0;  // of the jobs handed out so far
	bool stopping = false;
	bool walked = false;  // the walk is done: so is its last slot
	int found = 0;
	// The pool's threads by number: started ones are told to start under
	// the lock and started out of it, and settled once each is stored
	// here, or could not be started.
	std::vector<std::thread> threads;
	size_t started = 0;
	size_t settled = 0;
	std::condition_variable all_settled;  // for stop()
	// By thread of the pool, the records written of its jobs: each
	// thread lets go of its own, so that no thread's allocator waits for
	// another's.
	std::vector<Written> written;
	WalkerSink walker_sink{*this};
	WalkReport walker_report;
};

// What one job reports, recorded until its turn.
class RunningJob : public EntrySink {
public:
	RunningJob(WalkJobs &jobs, Slot &slot) : jobs(jobs), slot(slot) {}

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

	size_t inner_room() { return jobs.inner_room(); }

	void
	add_inner(size_t bytes, JobWork work)
	{
		auto inner = std::make_shared<Slot>();
		inner->work = std::move(work);
		inner->inner = true;
		inner->copy = bytes;
		jobs.add_inner(inner);
		add({Record::What::Inner, nullptr, {}, {}, FileKind::None,
		    std::move(inner)});
	}

private:
	void
	add(Record record)
	{
		if (batch.capacity() == 0)
			batch.reserve(batch_length / 4);
		batch.push_back(std::move(record));
		if (batch.size() >= batch_length)
			jobs.hand_over(slot, batch, false, 0);
	}

	WalkJobs &jobs;
	Slot &slot;
	std::vector<Record> batch;
};

// The threads start as the jobs come, while none is idle: a walk of a few
// files starts a few.
WalkJobs::WalkJobs(int count, WalkReport &out, ScanWork *work)
    : out(out), work(work), most_threads(static_cast<size_t>(count)),
      window(static_cast<size_t>(count) * window_per_thread),
      threads(most_threads),
      walker_report{walker_sink, out.counts, out.errors_terminal}
{
}

// A thread of the pool: takes the jobs in order until the walk is done.
void
WalkJobs::serve(size_t me)
{
	thread_own_files();
	for (;;) {
		Written gone;  // let go of without the lock
		std::unique_lock<std::mutex> hold(lock);
		resting++;
		job_waiting.wait(hold, [this] {
			return stopping || !waiting.empty() ||
			    !inner_waiting.empty();
		});
		resting--;
		take_written(me, gone);
		if (stopping)
			return;
		std::deque<Slot *> &from = !inner_waiting.empty() ?
		    inner_waiting : waiting;
		Slot &slot = *from.front();
		from.pop_front();
		slot.taken = true;
		slot.owner = me;
		hold.unlock();
		gone.records.clear();
		run(slot);
	}
}

// Takes what was written of the thread's jobs, under the lock.
void
WalkJobs::take_written(size_t me, Written &to)
{
	if (me < written.size())
		std::swap(to, written[me]);
}

void
WalkJobs::run(Slot &slot)
{
	RunningJob running(*this, slot);
	WalkReport report{running, slot.counts, out.errors_terminal};
	int found_here = slot.work(report, work != nullptr ? &slot.counted :
	    nullptr, &running);
	// What an inner job read is given back before it is written.
	if (slot.inner)
		slot.work = nullptr;
	running.end_job(found_here);
}

// Runs an inner job on the writing thread, writing as it goes; it hands
// nothing out.
void
WalkJobs::run_here(Slot &slot)
{
	WalkReport report{out.sink, slot.counts, out.errors_terminal};
	int found_here = slot.work(report, work != nullptr ? &slot.counted :
	    nullptr, nullptr);
	slot.work = nullptr;
	std::lock_guard<std::mutex> hold(lock);
	end(slot, found_here);
}

// Marks the slot done, and an inner job's room given back.
void
WalkJobs::end(Slot &slot, int found_here)
{
	slot.found = found_here;
	slot.done = true;
	if (slot.inner) {
		inner_count--;
		inner_bytes -= slot.copy;
	}
}

// The slot whose records are written now, or next.
Slot *
WalkJobs::writing()
{
	if (!writing_inner.empty())
		return writing_inner.back();
	return slots.empty() ? nullptr : slots.front().get();
}

size_t
WalkJobs::inner_room()
{
	std::lock_guard<std::mutex> hold(lock);
	if (stopping || inner_count >= window)
		return 0;
	return inner_bytes_limit - std::min(inner_bytes, inner_bytes_limit);
}

void
WalkJobs::add_inner(std::shared_ptr<Slot> slot)
{
	Rouse r;
	{
		std::lock_guard<std::mutex> hold(lock);
		inner_count++;
		inner_bytes += slot->copy;
		weight += container_weight;
		inner_waiting.push_back(slot.get());
		r = start_or_wake();
	}
	rouse(r);
}

// Tells to start a thread for a job just handed out while fewer than the
// most run, none rests and the work handed out is worth one more;
// otherwise to wake one.  The caller does so once it has let go of the
// lock, which the thread takes first thing.
WalkJobs::Rouse
WalkJobs::start_or_wake()
{
	if (stopping)
		return {Rouse::What::None, 0};
	if (resting >= waiting.size() + inner_waiting.size() ||
	    started >= most_threads || started > weight / weight_per_thread)
		return {Rouse::What::Wake, 0};
	written.emplace_back();
	return {Rouse::What::Start, started++};
}

void
WalkJobs::rouse(Rouse r)
{
	if (r.what == Rouse::What::Wake)
		job_waiting.notify_one();
	else if (r.what == Rouse::What::Start)
		start_thread(r.thread);
}

// Starts thread me out of the lock: a thread's start takes long enough
// that the threads running would wait for the lock meanwhile, each put to
// sleep and woken again.  It is stored under the lock, for stop() to
// join, and settled even where it could not be started.
void
WalkJobs::start_thread(size_t me)
{
	std::thread t;
	std::exception_ptr failed;
	try {
		t = std::thread([this, me] { serve(me); });
	} catch (...) {
		failed = std::current_exception();
	}
	bool all;
	{
		std::lock_guard<std::mutex> hold(lock);
		threads[me] = std::move(t);
		settled++;
		all = stopping && settled == started;
	}
	if (all)
		all_settled.notify_all();
	if (failed)
		std::rethrow_exception(failed);
}

// Whether the writer, waiting, is done with the slot, as write() tells:
// a job once it is done, a run of the walking thread's once a job follows
// it or the walk is.
bool
WalkJobs::done_with(const Slot &slot, bool last) const
{
	return slot.done || (!slot.work && (!last || walked));
}

// Whether what a job just handed over gives the waiting writer work: an
// inner job's records or its end while the writer writes it, the first
// slot's records as they come, or the end of a job once the first is done
// and the slots not yet done are no more than the writer waits for, or a
// job waits for room, or the writer has waited writer_patience.  A writer
// waiting for a window to be written down to half wakes a few times for
// it, not once a job, and what is found is written no later than that
// after it is found.
bool
WalkJobs::wakes_writer(bool is_first, bool last) const
{
	if (!writer_waits)
		return false;
	if (!writing_inner.empty() || (is_first && !last))
		return is_first;
	if (!last)
		return false;
	size_t done = 0;
	while (done < slots.size() &&
	    done_with(*slots[done], done + 1 == slots.size()))
		done++;
	return done > 0 && (slots.size() - done <= writer_goal ||
	    waiting_for_room > 0 ||
	    std::chrono::steady_clock::now() - writer_slept >=
	    writer_patience);
}

void
WalkJobs::hand_over(Slot &slot, std::vector<Record> &batch, bool last,
    int found_here)
{
	Written gone;  // let go of once the lock is
	std::unique_lock<std::mutex> hold(lock);
	take_written(slot.owner, gone);
	bool is_first = writing() == &slot;
	if (!stopping) {
		size_t n = 0;
		for (const Record &r : batch)
			n += record_bytes(r);
		slot.held += n;
		if (!is_first)
			held += n;
		// Most often the writer has taken what came before: the batch
		// itself is then the slot's, and nothing is moved.
		if (slot.records.empty())
			slot.records.swap(batch);
		else
			std::move(batch.begin(), batch.end(),
			    std::back_inserter(slot.records));
	}
	batch.clear();
	if (last)
		end(slot, found_here);
	if (is_first || last) {
		bool wake = wakes_writer(is_first, last);
		hold.unlock();
		if (wake)
			first_moved.notify_one();
		return;
	}
	// A job that waits for room wakes the writer, whose writing makes it.
	if (writer_waits)
		first_moved.notify_one();
	waiting_for_room++;
	room.wait(hold, [&] {
		return stopping || held <= held_limit || writing() == &slot;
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
	case Record::What::Inner:
		write_inner(*r.inner);
		break;
	}
}

// Writes the records the slot holds now, without the lock: the threads
// that made them wait for it meanwhile.  Those of a pool's thread are
// given back to it to let go of, up to written_limit while it does not
// come for them; the others are let go of here.
void
WalkJobs::write_held(Slot &slot, std::unique_lock<std::mutex> &hold)
{
	std::vector<Record> taken;
	taken.swap(slot.records);
	size_t bytes = slot.held;
	slot.held = 0;
	size_t owner = slot.owner;
	bool give_back = owner != no_owner &&
	    written[owner].bytes + bytes <= written_limit;
	hold.unlock();
	for (Record &r : taken)
		write_one(r);
	if (!give_back)
		std::vector<Record>().swap(taken);
	hold.lock();
	if (give_back) {
		written[owner].records.push_back(std::move(taken));
		written[owner].bytes += bytes;
	}
}

void
WalkJobs::take_counts(Slot &slot)
{
	out.counts.keyboard_files += slot.counts.keyboard_files;
	out.counts.trouble |= slot.counts.trouble;
	if (work != nullptr)
		add_work(*work, slot.counted);
	found |= slot.found;
}

// Writes an inner job's records as they come, until it is done; the job
// that handed it out is not the first meanwhile.
void
WalkJobs::write_inner(Slot &slot)
{
	std::unique_lock<std::mutex> hold(lock);
	Slot *outer = writing();
	held += outer->held;
	held -= slot.held;
	writing_inner.push_back(&slot);
	if (waiting_for_room > 0)
		room.notify_all();
	if (!slot.taken) {
		slot.taken = true;
		inner_waiting.erase(std::find(inner_waiting.begin(),
		    inner_waiting.end(), &slot));
		hold.unlock();
		run_here(slot);
		hold.lock();
	}
	for (;;) {
		if (!slot.records.empty()) {
			write_held(slot, hold);
			continue;
		}
		if (slot.done)
			break;
		writer_waits = true;
		first_moved.wait(hold);
		writer_waits = false;
	}
	take_counts(slot);
	writing_inner.pop_back();
	held -= outer->held;
	if (waiting_for_room > 0)
		room.notify_all();
}

// Writes the slots' records in order, as far as they are there, and
// waits for more while more than most slots wait; once it waits, until
// no more than down_to do.  A slot of the walking thread's is done once a
// job follows it, or the walk is.
void
WalkJobs::write(size_t most, size_t down_to)
{
	std::unique_lock<std::mutex> hold(lock);
	while (!slots.empty()) {
		Slot &first = *slots.front();
		if (!first.records.empty()) {
			write_held(first, hold);
			continue;
		}
		if (done_with(first, slots.size() == 1)) {
			take_counts(first);
			std::unique_ptr<Slot> gone = std::move(slots.front());
			slots.pop_front();
			// The next is the first now: what it holds is written
			// next, and counts against nobody's room.
			if (!slots.empty()) {
				held -= slots.front()->held;
				if (waiting_for_room > 0)
					room.notify_all();
			}
			// The job's work is let go of without the lock.
			hold.unlock();
			gone.reset();
			hold.lock();
			continue;
		}
		if (slots.size() <= most)
			break;
		most = std::min(most, down_to);
		writer_goal = most;
		writer_slept = std::chrono::steady_clock::now();
		writer_waits = true;
		first_moved.wait(hold);
		writer_waits = false;
	}
}

// Gathers jobs to hand out together, n at most.
void
WalkJobs::add(JobWork job, size_t n, size_t job_weight)
{
	gathered_weight += job_weight;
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
	    ScanWork *counted, RunningJob *running) {
		int found_here = 0;
		for (const JobWork &w : works)
			found_here |= w(report, counted, running);
		return found_here;
	};
	gathered.clear();
	// A full window is written down to half before the walk goes on,
	// and then refilled at once: the walking thread wakes once for half a
	// window of jobs, not once a job.
	write(window - 1, window / 2);
	auto slot = std::make_unique<Slot>();
	slot->work = std::move(all);
	Rouse r;
	{
		std::lock_guard<std::mutex> hold(lock);
		weight += gathered_weight;
		gathered_weight = 0;
		waiting.push_back(slot.get());
		slots.push_back(std::move(slot));
		r = start_or_wake();
	}
	rouse(r);
}

int
WalkJobs::finish()
{
	hand_out();
	{
		std::lock_guard<std::mutex> hold(lock);
		walked = true;
	}
	write(0, 0);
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
	{
		std::unique_lock<std::mutex> hold(lock);
		all_settled.wait(hold, [this] { return settled == started; });
	}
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
walk_jobs_add(WalkJobs &jobs, size_t n, JobWork work, size_t weight)
{
	jobs.add(std::move(work), n, weight);
}

int
walk_jobs_finish(WalkJobs &jobs)
{
	return jobs.finish();
}

size_t
walk_jobs_room(RunningJob &running)
{
	return running.inner_room();
}

void
walk_jobs_add_inner(RunningJob &running, size_t bytes, JobWork work)
{
	running.add_inner(bytes, std::move(work));
}
