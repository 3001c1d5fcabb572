/*
 * MFM as a floppy's tracks hold it: a side's cells, eight a byte, the
 * sync marks (A1 with a clock bit missing) searched among them, the data
 * bytes the cells carry, and the CRC that closes an ID or a sector.  What
 * the search of a track does at every step is here, to be inlined there.  The
 * HFE reader (volume/hfe.cc) takes the cells out of its blocks.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

constexpr int64_t sector_bytes = 512;
constexpr uint8_t mark_id = 0xFE;
constexpr uint8_t mark_data = 0xFB, mark_deleted = 0xF8;

// The CRC of A1 A1 A1, the mark and the bytes after it, which include
// the stored CRC: 0 when it fits.
bool crc_fits(const unsigned char *marked, size_t n);

// What mfm_bytes may read beyond the last cell it decodes.
constexpr size_t cell_padding = 9;

// A side's cells in time order, eight a byte, the first in the lowest
// bit, as the file holds them.  After one turn of the track come its
// first cells again, as far as a mark and a sector's data reach, so that
// what crosses the track's start reads straight on.
struct Cells {
	std::vector<uint8_t> &bytes;
	size_t turn = 0;   // the cells of one turn
	size_t total = 0;  // with those that follow it

	void
	push(unsigned bit)
	{
		if (total % 8 == 0)
			bytes.push_back(0);
		bytes.back() = static_cast<uint8_t>(bytes.back() |
		    bit << (total % 8));
		total++;
	}

	// A byte of cells, from its cell from on.
	void
	push_byte(uint8_t b, int from = 0)
	{
		if (total % 8 == 0 && from == 0) {
			bytes.push_back(b);
			total += 8;
			return;
		}
		for (int k = from; k < 8; k++)
			push(b >> k & 1u);
	}

	unsigned
	cell(size_t i) const
	{
		return bytes[i / 8] >> (i % 8) & 1u;
	}

	// The 16 cells from i, the first in the lowest bit; i + 16 must be
	// within total.
	uint16_t
	word(size_t i) const
	{
		const uint8_t *b = bytes.data() + i / 8;
		uint32_t w = b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16;
		return static_cast<uint16_t>(w >> (i % 8));
	}

	// The cells of the turn again, to what a mark at its last cell
	// reads; bytes of zeros after, for word and mfm_bytes.
	void
	close_turn(size_t reach)
	{
		turn = total;
		if (turn % 8 == 0 && turn > 0) {
			size_t n = turn / 8, more = reach / 8 + 1;
			bytes.resize(n + more);
			for (size_t done = 0; done < more;) {
				size_t take = std::min(n, more - done);
				std::memcpy(bytes.data() + n + done, bytes.data(), take);
				done += take;
			}
		} else if (turn > 0) {
			for (size_t i = 0; i < reach; i++)
				push(cell(i % turn));
		}
		total = 8 * bytes.size();
		bytes.insert(bytes.end(), cell_padding, 0);
	}
};

// What a mark and the bytes after it take, beyond the turn: the sync,
// the mark, a sector's data and its CRC.
constexpr size_t reach_cells = 48 + 16 * (1 + sector_bytes + 2) + 16;

// The data bits of 8 cells, the first in the lowest bit: every second
// one, from the second, the first of them the highest of four.
constexpr std::array<uint8_t, 256> data_of_byte = [] {
	std::array<uint8_t, 256> t{};
	for (unsigned x = 0; x < 256; x++)
		t[x] = static_cast<uint8_t>((x >> 1 & 1) << 3 |
		    (x >> 3 & 1) << 2 | (x >> 5 & 1) << 1 | (x >> 7 & 1));
	return t;
}();

// The data byte of each 16 cells, the first in the lowest bit: made at
// the first use, as it is too large a table for a compiler to work out.
inline const std::array<uint8_t, 65536> &
data_of_cells()
{
	static const auto table = [] {
		auto t = std::make_unique<std::array<uint8_t, 65536>>();
		for (unsigned v = 0; v < 65536; v++)
			(*t)[v] = static_cast<uint8_t>(data_of_byte[v & 0xFF] <<
			    4 | data_of_byte[v >> 8]);
		return t;
	}();
	return *table;
}

// n bytes of MFM data from cell p on, four (64 cells) a step.
inline void
mfm_bytes(const Cells &cells, size_t p, unsigned char *out, size_t n)
{
	const std::array<uint8_t, 65536> &data = data_of_cells();
	const uint8_t *b = cells.bytes.data() + p / 8;
	unsigned s = p % 8;
	for (size_t i = 0; i < n; i += 4, b += 8) {
		uint64_t x = 0;
		for (int k = 7; k >= 0; k--)
			x = x << 8 | b[k];
		x >>= s;
		if (s != 0)
			x |= uint64_t{b[8]} << (64 - s);
		for (size_t k = 0; k < 4 && i + k < n; k++, x >>= 16)
			out[i + k] = data[x & 0xFFFF];
	}
}


// The cells of A1 with its clock bit missing, the first in the lowest
// bit.
constexpr uint16_t sync_cells = 0x9122;

// The 16-cell windows of the syncs, at each alignment, as a set of
// 16-bit values: a bit each; sync_phase tells which alignment.
constexpr std::array<uint8_t, 8192> sync_windows = [] {
	std::array<uint8_t, 8192> t{};
	for (int k = 0; k < 16; k++) {
		unsigned v = (sync_cells >> k | sync_cells << (16 - k)) & 0xFFFF;
		t[v >> 3] = static_cast<uint8_t>(t[v >> 3] | 1u << (v & 7));
	}
	return t;
}();

// How many cells into an A1's 16 the window v starts.
inline unsigned
sync_phase(unsigned v)
{
	unsigned k = 0;
	while (k < 15 && ((sync_cells >> k | sync_cells << (16 - k)) & 0xFFFF) != v)
		k++;
	return k;
}


// Whether the two bytes of cells at b can lie inside the syncs.
inline unsigned
in_sync(const uint8_t *b)
{
	unsigned v = b[0] | unsigned{b[1]} << 8;
	return sync_windows[v >> 3] >> (v & 7) & 1u;
}

// What a data mark and the data after it take: the mark, 512 bytes and
// the CRC.
constexpr size_t data_cells = 16 * (1 + sector_bytes + 2);

// The sync, if one starts at cell s: what the byte after it is, or 0.
inline uint8_t
mark_at(const Cells &cells, size_t s)
{
	if (cells.word(s) != sync_cells || cells.word(s + 16) != sync_cells ||
	    cells.word(s + 32) != sync_cells)
		return 0;
	uint8_t m;
	mfm_bytes(cells, s + 48, &m, 1);
	return m == mark_id || m == mark_data || m == mark_deleted ? m : 0;
}

// Where a sync may start and a search goes on from.
struct SearchAt {
	size_t byte = 0;  // the group of bytes of cells to look at next
	size_t cell = 0;  // the first cell a sync may still start at
};

// The syncs that start before end_cell, from at on, each handed to found
// with where the byte after it starts and what it is; at is left where
// the search goes on.  A sync's 48 cells hold at least five whole bytes,
// so four pairs of them that follow each other, one starting at a
// multiple of four: only those pairs are looked at, four a step, and
// only where one can lie inside a sync are the cells compared, at the
// starts its phase allows.  Behind a data mark the search goes on after
// the data, as a controller reads a track.  Groups of bytes are taken
// whole, from at.byte up to end_byte.
template <typename Found>
void
search_marks(const Cells &cells, SearchAt &at, size_t end_byte,
    size_t end_cell, Found found)
{
	const uint8_t *b = cells.bytes.data();
	while (at.byte < end_byte) {
		size_t i = at.byte;
		if ((in_sync(b + i) | in_sync(b + i + 4) | in_sync(b + i + 8) |
		    in_sync(b + i + 12)) == 0) {
			at.byte += 16;
			continue;
		}
		size_t next = i + 16;
		for (size_t j = i; j < i + 16 && j < next; j += 4) {
			if (!in_sync(b + j))
				continue;
			// A sync that holds bytes j and j + 1 starts at most
			// 32 cells before byte j, and at most at it, where
			// their phase in an A1 says.
			int64_t phase = sync_phase(b[j] | unsigned{b[j + 1]} << 8);
			for (int64_t back = 32; back >= 0; back -= 16) {
				int64_t start = static_cast<int64_t>(8 * j) - phase - back;
				if (start < static_cast<int64_t>(at.cell) ||
				    start >= static_cast<int64_t>(end_cell))
					continue;
				size_t s = static_cast<size_t>(start);
				uint8_t m = mark_at(cells, s);
				if (m == 0)
					continue;
				found(s + 48, m);
				if (m != mark_id) {
					at.cell = s + 48 + data_cells;
					next = at.cell / 8 / 16 * 16;
					break;
				}
			}
			at.cell = std::max(at.cell, 8 * j + 1);
		}
		at.byte = std::max(next, i + 16);
	}
}

