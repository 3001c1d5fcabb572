/*
 * Files on POSIX: open(2), pread(2), close(2).
 */
#include "platform/file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_NOATIME
#define O_NOATIME 0  // a Linux flag
#endif

FileHandle
file_open_read(const char *path)
{
	// O_NONBLOCK: should a FIFO take a keyboard file's place between the
	// directory listing and the open, the open must not wait for a writer.
	//
	// O_NOATIME where the system lets us: the search only reads, and
	// leaves the files' access times alone too.  Only the files' owner
	// may ask for it; once refused, it is not asked for again.  Each open
	// that asked for it, and was refused, tries again without: another
	// thread may have been refused meanwhile.
	static std::atomic<bool> noatime_refused = O_NOATIME == 0;
	int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
	bool noatime = !noatime_refused;
	int fd;
	do
		fd = open(path, flags | (noatime ? O_NOATIME : 0));
	while (fd < 0 && errno == EINTR);
	if (fd < 0 && errno == EPERM && noatime) {
		noatime_refused = true;
		do
			fd = open(path, flags);
		while (fd < 0 && errno == EINTR);
	}
	return fd < 0 ? no_file : fd;
}

// Only regular files are read, and a short read of a regular file means
// its end: asking again would only learn that once more.
size_t
file_read_at(FileHandle file, int64_t offset, void *buffer, size_t length)
{
	ssize_t n;
	do
		n = pread(static_cast<int>(file), buffer, length,
		    static_cast<off_t>(offset));
	while (n < 0 && errno == EINTR);
	return n < 0 ? 0 : static_cast<size_t>(n);
}

// A block device's size is where its end lies.
int64_t
file_size(FileHandle file)
{
	struct stat st;
	if (fstat(static_cast<int>(file), &st) != 0)
		return -1;
	if (!S_ISBLK(st.st_mode))
		return st.st_size;
	off_t end = lseek(static_cast<int>(file), 0, SEEK_END);
	return end < 0 ? -1 : end;
}

void
file_close(FileHandle file)
{
	close(static_cast<int>(file));
}
