/*
 * Read caches over byte sources.
 */
#include "common/read_cache.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies what a kept read holds at at into the buffer: the bytes there
// are of the n asked for, or 0.  Of a read that came short, the bytes up
// to its end answer the whole request.
size_t
from_kept(const ReadCache &cache, int64_t at, unsigned char *buffer, size_t n,
    bool &ended)
{
	for (const ReadCache::Kept &k : cache.kept) {
		int64_t end = k.at + static_cast<int64_t>(k.length);
		if (at < k.at || at >= end)
			continue;
		size_t got = static_cast<size_t>(std::min<int64_t>(end - at,
		    static_cast<int64_t>(n)));
		const unsigned char *kept = cache.more.empty() ? cache.first :
		    cache.more.data();
		std::memcpy(buffer, kept + k.from +
		    static_cast<size_t>(at - k.at), got);
		ended = k.ended && got < n;
		return got;
	}
	ended = false;
	return 0;
}

void
keep(const ReadCache &cache, int64_t at, const unsigned char *bytes,
    size_t n, bool ended)
{
	if (n == 0 || n > read_cache_limit)
		return;
	if (cache.stored + n > read_cache_limit) {
		cache.kept.clear();
		cache.more.clear();
		cache.stored = 0;
	}
	cache.kept.push_back({at, cache.stored, n, ended});
	if (cache.more.empty() && cache.stored + n <= read_cache_inline) {
		std::memcpy(cache.first + cache.stored, bytes, n);
	} else {
		if (cache.more.empty())
			cache.more.assign(cache.first,
			    cache.first + cache.stored);
		cache.more.insert(cache.more.end(), bytes, bytes + n);
	}
	cache.stored += n;
}

// The bytes kept from at on are taken first, then what follows them is
// read in one request and kept.
size_t
read_cached(const void *context, int64_t at, void *buffer, size_t n)
{
	const ReadCache &cache = *static_cast<const ReadCache *>(context);
	unsigned char *p = static_cast<unsigned char *>(buffer);
	size_t done = 0;
	while (done < n) {
		bool ended;
		size_t got = from_kept(cache, at + static_cast<int64_t>(done),
		    p + done, n - done, ended);
		done += got;
		if (ended)
			return done;
		if (got == 0)
			break;
	}
	if (done == n)
		return done;
	int64_t from = at + static_cast<int64_t>(done);
	size_t want = n - done;
	size_t got = source_read(cache.under, from, p + done, want);
	cache.bytes_read += got;
	keep(cache, from, p + done, got, got < want);
	return done + got;
}

}  // namespace

Source
cached_source(const ReadCache *cache)
{
	return Source{read_cached, cache, 0, cache->under.size};
}
