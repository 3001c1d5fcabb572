// Fuzzes the banked-stick reader.  A stick of up to a thousand banks is
// too large for an input, so the input describes one: byte 0 picks the
// stride (its lowest bit), bytes 1-3 the stick's size in KiB, and each
// 512 bytes after them are the first sector of a bank, in bank order;
// the rest of the stick reads as zeros.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "volume/banked.h"

namespace {

struct Stick {
	const uint8_t *pieces;
	size_t count;
	int64_t stride;
};

size_t
read_stick(const void *context, int64_t at, void *buffer, size_t n)
{
	const Stick &s = *static_cast<const Stick *>(context);
	unsigned char *out = static_cast<unsigned char *>(buffer);
	std::memset(out, 0, n);
	// Each bank's first sector that the read covers.
	for (int64_t bank = at / s.stride; bank * s.stride < at +
	    static_cast<int64_t>(n) && static_cast<size_t>(bank) < s.count;
	    bank++) {
		int64_t from = std::max(at, bank * s.stride);
		int64_t to = std::min(at + static_cast<int64_t>(n),
		    bank * s.stride + 512);
		if (from < to)
			std::memcpy(out + (from - at), s.pieces + bank * 512 +
			    (from - bank * s.stride), static_cast<size_t>(to - from));
	}
	return n;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4)
		return 0;
	Stick stick{data + 4, (size - 4) / 512,
	    data[0] & 1 ? bank_stride_other : bank_stride_common};
	int64_t kib = data[1] | data[2] << 8 | data[3] << 16;
	Source source{read_stick, &stick, 0, std::min<int64_t>(kib * 1024,
	    (bank_limit + 1) * stick.stride)};
	BankedStick banked;
	if (!banked_open(source, banked))
		return 0;
	for (const Bank &bank : banked.banks) {
		Source s = bank_source(source, bank);
		unsigned char b[512];
		if (source_read(s, 0, b, sizeof b) == 0 ||
		    source_read(s, s.size - 1, b, 1) != 1 || s.size > banked.stride)
			__builtin_trap();
	}
	return 0;
}
