/*
 * Files on POSIX: open(2), pread(2), close(2).
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

FileHandle
file_open_read(const char *path)
{
	// O_NONBLOCK: should a FIFO take a keyboard file's place between the
	// directory listing and the open, the open must not wait for a writer.
	int fd;
	do
		fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	while (fd < 0 && errno == EINTR);
	return fd < 0 ? no_file : fd;
}

size_t
file_read_at(FileHandle file, int64_t offset, void *buffer, size_t length)
{
	char *p = static_cast<char *>(buffer);
	size_t done = 0;
	while (done < length) {
		ssize_t n = pread(static_cast<int>(file), p + done,
		    length - done, static_cast<off_t>(offset + done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += static_cast<size_t>(n);
	}
	return done;
}

void
file_close(FileHandle file)
{
	close(static_cast<int>(file));
}
