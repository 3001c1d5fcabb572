/*
 * The read cache: each read answers with the source's own bytes, and
 * each byte kept is read of the source once, whether the bytes kept lie
 * in the cache itself or, once they outgrow it, in memory of their own.
 */
#include "common/read_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Read {
	int64_t at;
	size_t n;
};

TEST(ReadCache, AnswersWithTheSourceAndReadsEachByteOnce)
{
	std::vector<unsigned char> bytes(200000);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
	const size_t inside = read_cache_inline;
	const struct {
		const char *what;
		std::vector<Read> reads;
		uint64_t bytes_read;
	} cases[] = {
		{"again, inside what is kept", {{0, 2048}, {100, 500},
		    {2048, 512}, {0, 2560}}, 2560},
		{"in part kept, in part not", {{0, 1000}, {500, 1000}}, 1500},
		{"across the cache's own bytes' end", {{0, inside - 100},
		    {inside - 100, 300}, {inside - 200, 400},
		    {0, inside + 200}}, inside + 200},
		{"past them from the first read", {{0, inside + 1},
		    {inside - 10, 20}}, inside + 10},
		{"a read longer than the cache passes by", {{0, 70000},
		    {0, 100}}, 70100},
		{"a full cache begins again", {{0, 30000}, {30000, 30000},
		    {60000, 30000}, {60000, 10}, {0, 10}}, 90010},
		{"at the end of the source", {{199000, 5000}, {199500, 100},
		    {199900, 500}}, 1000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		ReadCache cache;
		cache.under = memory_source(bytes.data(), bytes.size());
		Source cached = cached_source(&cache);
		for (const Read &r : c.reads) {
			SCOPED_TRACE(r.at);
			std::vector<unsigned char> got(r.n + 1, 0xEE);
			size_t n = source_read(cached, r.at, got.data(), r.n);
			size_t there = static_cast<size_t>(std::min<int64_t>(
			    static_cast<int64_t>(r.n),
			    static_cast<int64_t>(bytes.size()) - r.at));
			ASSERT_EQ(n, there);
			auto end = got.begin() + static_cast<std::ptrdiff_t>(n);
			EXPECT_TRUE(std::equal(got.begin(), end,
			    bytes.begin() + r.at));
			// Nothing is written past the read.
			EXPECT_EQ(got[r.n], 0xEE);
		}
		EXPECT_EQ(cache.bytes_read, c.bytes_read);
	}
}

}  // namespace
