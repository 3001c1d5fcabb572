/*
 * A folder whose listing the system ends with an error part way, as a
 * disk that goes away or a network share that drops ends it: the test
 * program is linked with readdir wrapped (tests/CMakeLists.txt), so that
 * a test can make it fail after so many entries.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>

#include "tests/temp_dir.h"

namespace {

// How many more entries the wrapped readdir gives before it fails with
// EIO; below 0, it never fails.
int entries_before_failing = -1;

struct dirent *
failing_or(struct dirent *(*real)(DIR *), DIR *dir)
{
	if (entries_before_failing == 0) {
		errno = EIO;
		return nullptr;
	}
	if (entries_before_failing > 0)
		entries_before_failing--;
	return real(dir);
}

}  // namespace

// The library calls readdir64 where off_t is 64 bits wide by a switch,
// readdir elsewhere: both are wrapped.
extern "C" struct dirent *__real_readdir(DIR *dir);
extern "C" struct dirent *__real_readdir64(DIR *dir);

extern "C" struct dirent *
__wrap_readdir(DIR *dir)
{
	return failing_or(__real_readdir, dir);
}

extern "C" struct dirent *
__wrap_readdir64(DIR *dir)
{
	return failing_or(__real_readdir64, dir);
}

namespace {

TEST(FolderListing, FailingPartWayIsNoListing)
{
	TempDir dir;
	for (const char *name : {"A.PCG", "B.STY", "C.ARR", "D.SNG"})
		dir.write_text(name, "x");
	for (int before : {0, 1, 3}) {
		entries_before_failing = before;
		Folder folder{};
		int error = 0;
		bool opened = folder_open(folder, dir.path + "/", true, true,
		    error);
		entries_before_failing = -1;
		EXPECT_FALSE(opened) << before;
		EXPECT_EQ(error, EIO) << before;
		EXPECT_TRUE(folder.files.empty()) << before;
		EXPECT_TRUE(folder.folders.empty()) << before;
	}
	// The same folder read to its end is listed whole.
	Folder folder{};
	int error = 0;
	ASSERT_TRUE(folder_open(folder, dir.path + "/", true, false, error));
	EXPECT_EQ(folder.files.size(), 4u);
	folder_close(folder);
}

}  // namespace
