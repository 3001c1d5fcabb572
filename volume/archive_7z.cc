/*
 * A 7z archive's header length: its start header gives where the next
 * header lies and its length; a header stored packed (an encoded header)
 * gives, in its streams' description, the lengths its coders unpack to.
 */
#include "volume/archive_7z.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/bytes.h"

namespace {

// The properties a 7z header is made of.
enum : unsigned char {
	end_id = 0x00,
	header_id = 0x01,
	pack_info_id = 0x06,
	unpack_info_id = 0x07,
	size_id = 0x09,
	folder_id = 0x0B,
	unpack_size_id = 0x0C,
	encoded_header_id = 0x17,
};

// An encoded header is a few dozen bytes; one longer than this is read
// no further here.
constexpr size_t encoded_header_read = 4096;

// The bytes of an encoded header, read in 7z's numbers; a read past its
// end fails it, and every read after gives 0.
struct Reader {
	const std::vector<unsigned char> &bytes;
	size_t at = 0;
	bool failed = false;

	unsigned char
	byte()
	{
		if (at >= bytes.size()) {
			failed = true;
			return 0;
		}
		return bytes[at++];
	}

	// A number: the first byte's leading ones count the bytes after it,
	// little-endian, and its other bits are the number's highest.
	uint64_t
	number()
	{
		unsigned char first = byte();
		uint64_t value = 0;
		unsigned char mask = 0x80;
		for (int i = 0; i < 8; i++, mask >>= 1) {
			if ((first & mask) == 0)
				return value | (static_cast<uint64_t>(first &
				    (mask - 1)) << (8 * i));
			value |= static_cast<uint64_t>(byte()) << (8 * i);
		}
		return value;
	}

	void
	skip(uint64_t n)
	{
		if (n > bytes.size() - at) {
			failed = true;
			at = bytes.size();
		} else {
			at += static_cast<size_t>(n);
		}
	}
};

// Passes over a PackInfo: its position, its streams' sizes and CRCs.
void
pass_pack_info(Reader &r)
{
	r.number();
	uint64_t streams = r.number();
	for (unsigned char id = r.byte(); id != end_id && !r.failed;
	    id = r.byte()) {
		if (id == size_id)
			for (uint64_t i = 0; i < streams && !r.failed; i++)
				r.number();
		else
			r.failed = true;  // CRCs: none in the headers met here
	}
}

// The sum of the unpacked lengths an UnpackInfo gives its folders'
// coders, 0 where it cannot be read.
uint64_t
unpacked_lengths(Reader &r)
{
	if (r.byte() != folder_id)
		return 0;
	uint64_t folders = r.number();
	if (r.byte() != 0 || folders == 0 || folders > 64)
		return 0;
	uint64_t outputs = 0;
	for (uint64_t f = 0; f < folders && !r.failed; f++) {
		uint64_t coders = r.number();
		if (coders == 0 || coders > 64)
			return 0;
		uint64_t ins = 0, outs = 0;
		for (uint64_t c = 0; c < coders && !r.failed; c++) {
			unsigned char flags = r.byte();
			r.skip(flags & 0x0F);
			uint64_t in = 1, out = 1;
			if (flags & 0x10) {
				in = r.number();
				out = r.number();
			}
			if (in > 64 || out > 64)
				return 0;
			ins += in;
			outs += out;
			if (flags & 0x20)
				r.skip(r.number());
		}
		if (outs == 0)
			return 0;
		for (uint64_t b = 0; b + 1 < outs && !r.failed; b++) {
			r.number();
			r.number();
		}
		if (ins + 1 < outs)
			return 0;
		uint64_t packed = ins - (outs - 1);
		if (packed > 1)
			for (uint64_t p = 0; p < packed && !r.failed; p++)
				r.number();
		outputs += outs;
	}
	if (r.byte() != unpack_size_id)
		return 0;
	uint64_t total = 0;
	for (uint64_t o = 0; o < outputs && !r.failed; o++) {
		uint64_t n = r.number();
		total = n > UINT64_MAX - total ? UINT64_MAX : total + n;
	}
	return r.failed ? 0 : total;
}

} // namespace

uint64_t
seven_zip_header_length(const ArchiveReadAt &read)
{
	static const unsigned char signature[] = {'7', 'z', 0xBC, 0xAF, 0x27,
	    0x1C};
	unsigned char start[32];
	if (read(0, start, sizeof start) != sizeof start ||
	    std::memcmp(start, signature, sizeof signature) != 0)
		return 0;
	uint64_t offset = get_quad(start + 12);
	uint64_t length = get_quad(start + 20);
	if (length == 0 || offset > static_cast<uint64_t>(INT64_MAX) - 32)
		return 0;
	std::vector<unsigned char> head(static_cast<size_t>(
	    std::min<uint64_t>(length, encoded_header_read)));
	size_t got = read(static_cast<int64_t>(32 + offset), head.data(),
	    head.size());
	if (got == 0)
		return 0;
	head.resize(got);
	if (head[0] == header_id)
		return length;
	if (head[0] != encoded_header_id)
		return 0;
	Reader r{head, 1};
	if (r.byte() == pack_info_id) {
		pass_pack_info(r);
		if (r.byte() == unpack_info_id)
			return unpacked_lengths(r);
	}
	return 0;
}
