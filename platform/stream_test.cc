/*
 * Byte streams: reads inside and outside the window, short reads, seeks.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

TEST(Stream, ReadsAnywhere)
{
	TempDir dir;
	Bytes file = counting_bytes(3 * stream_window_size + 100);
	dir.write("F", file);
	Stream s;
	ASSERT_TRUE(stream_open(s, dir.at("F").c_str()));
	// Offsets inside the first window, across its end, far beyond it,
	// back before it, and reads large enough to bypass the window.
	const struct {
		int64_t offset;
		size_t length;
	} reads[] = {{0, 5}, {16, 8}, {8180, 30}, {20000, 100}, {3, 4000},
		{10, 4096}, {static_cast<int64_t>(file.size()) - 10, 10},
		{0, file.size()}};
	for (const auto &r : reads) {
		Bytes got(r.length);
		ASSERT_TRUE(stream_seek(s, r.offset));
		ASSERT_TRUE(stream_read(s, got.data(), r.length)) << r.offset;
		EXPECT_TRUE(std::equal(got.begin(), got.end(),
		    file.begin() + r.offset)) << r.offset;
		EXPECT_EQ(stream_tell(s), r.offset +
		    static_cast<int64_t>(r.length));
	}
	stream_close(s);
}

TEST(Stream, ShortReadsAndSeeks)
{
	TempDir dir;
	Bytes file = counting_bytes(100);
	dir.write("F", file);
	Stream s;
	ASSERT_TRUE(stream_open(s, dir.at("F").c_str()));
	unsigned char buffer[5000];
	ASSERT_TRUE(stream_seek(s, 90));
	EXPECT_FALSE(stream_read(s, buffer, 20));
	EXPECT_EQ(stream_tell(s), 100);  // moved past what was there
	EXPECT_FALSE(stream_read(s, buffer, 1));
	EXPECT_FALSE(stream_seek(s, -1));
	EXPECT_EQ(stream_tell(s), 100);
	ASSERT_TRUE(stream_seek(s, 1000000));
	EXPECT_FALSE(stream_read(s, buffer, 10));
	ASSERT_TRUE(stream_seek(s, 50));
	EXPECT_FALSE(stream_read(s, buffer, 4096));
	ASSERT_TRUE(stream_seek(s, 0));
	EXPECT_TRUE(stream_read(s, buffer, 100));
	EXPECT_TRUE(stream_read(s, buffer, 0));
	stream_close(s);
	EXPECT_FALSE(stream_open(s, dir.at("missing").c_str()));
}

}  // namespace
