/*
 * The HFE decoder: a track side's cells are taken from its interleaved
 * blocks (v3 opcodes taken out) as far as a read needs, searched from the
 * track's start for the sync marks, and each ID address mark with a
 * fitting CRC paired with the data address mark that follows it within a
 * gap; a sector's data is decoded when a read first asks for it.
 */
#include "volume/hfe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/bytes.h"

namespace {

constexpr size_t block = 512;
constexpr size_t half_block = 256;
constexpr int64_t sector_bytes = 512;
constexpr uint8_t size_code_512 = 2;
constexpr int sector_number_limit = 63;
constexpr uint8_t mark_id = 0xFE;
constexpr uint8_t mark_data = 0xFB, mark_deleted = 0xF8;
// The data mark follows the ID's CRC after gap 2 (22 bytes) and 12 sync
// bytes; a few more are allowed for drives that write a longer gap.
constexpr size_t data_mark_window = 64 * 16;

// v3's opcodes, as they stand in the file: bit-reversed, so F2 is 0x4F.
// Their low four cells are all set, which no valid MFM has.  F0 (no-op)
// and F1 (index) give no cells.
constexpr uint8_t opcode_bit_rate = 0x4F, opcode_skip = 0xCF,
    opcode_random = 0x2F;

uint8_t
reverse_bits(uint8_t b)
{
	static const auto table = [] {
		std::array<uint8_t, 256> t{};
		for (unsigned x = 0; x < 256; x++)
			for (int k = 0; k < 8; k++)
				t[x] = static_cast<uint8_t>(t[x] | (x >> k & 1) <<
				    (7 - k));
		return t;
	}();
	return table[b];
}

// CRC-CCITT, eight bytes a step: the CRC of each of the eight bytes
// followed by the zero bytes after it comes from a table of its own, and
// the state joins the first two.
uint16_t
crc_ccitt(uint16_t crc, const unsigned char *bytes, size_t n)
{
	static const auto table = [] {
		std::array<std::array<uint16_t, 256>, 8> t{};
		for (unsigned i = 0; i < 256; i++) {
			unsigned c = i << 8;
			for (int k = 0; k < 8; k++)
				c = c & 0x8000 ? c << 1 ^ 0x1021 : c << 1;
			t[0][i] = static_cast<uint16_t>(c);
		}
		for (size_t k = 1; k < 8; k++)
			for (unsigned i = 0; i < 256; i++) {
				unsigned v = t[k - 1][i];
				t[k][i] = static_cast<uint16_t>(v << 8 ^ t[0][v >> 8]);
			}
		return t;
	}();
	size_t i = 0;
	for (; i + 8 <= n; i += 8) {
		const unsigned char *p = bytes + i;
		unsigned a = (crc >> 8 ^ p[0]) & 0xFF, b = (crc ^ p[1]) & 0xFF;
		crc = static_cast<uint16_t>(table[7][a] ^ table[6][b] ^
		    table[5][p[2]] ^ table[4][p[3]] ^ table[3][p[4]] ^
		    table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]]);
	}
	for (; i < n; i++)
		crc = static_cast<uint16_t>(crc << 8 ^ table[0][(crc >> 8 ^
		    bytes[i]) & 0xFF]);
	return crc;
}

// The CRC of A1 A1 A1, the mark and the bytes after it, which include
// the stored CRC: 0 when it fits.
bool
crc_fits(const unsigned char *marked, size_t n)
{
	static const unsigned char sync[] = {0xA1, 0xA1, 0xA1};
	return crc_ccitt(crc_ccitt(0xFFFF, sync, 3), marked, n) == 0;
}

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

// The cells of a v3 side's stream: its opcodes give no cells, but F3 n
// takes the first n cells of the byte after it away and F4 stands for a
// byte of cells that carry nothing.
void
v3_cells(const std::vector<uint8_t> &stream, Cells &cells)
{
	for (size_t i = 0; i < stream.size(); i++) {
		uint8_t b = stream[i];
		if ((b & 0x0F) != 0x0F) {
			cells.push_byte(b);
		} else if (b == opcode_bit_rate) {
			i++;
		} else if (b == opcode_skip) {
			if (i + 2 < stream.size())
				cells.push_byte(stream[i + 2],
				    std::min(8, int{reverse_bits(stream[i + 1])}));
			i += 2;
		} else if (b == opcode_random) {
			cells.push_byte(0);
		}
	}
}

// The bytes of the blocks that a track takes in the file.
int64_t
blocks_of(const ByteRange &place)
{
	int64_t side_length = place.length / 2;
	return (side_length + int64_t{half_block} - 1) / int64_t{half_block} *
	    int64_t{block};
}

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
const std::array<uint8_t, 65536> &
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
void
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
unsigned
sync_phase(unsigned v)
{
	unsigned k = 0;
	while (k < 15 && ((sync_cells >> k | sync_cells << (16 - k)) & 0xFFFF) != v)
		k++;
	return k;
}

// Whether the two bytes of cells at b can lie inside the syncs.
unsigned
in_sync(const uint8_t *b)
{
	unsigned v = b[0] | unsigned{b[1]} << 8;
	return sync_windows[v >> 3] >> (v & 7) & 1u;
}

// What a data mark and the data after it take: the mark, 512 bytes and
// the CRC.
constexpr size_t data_cells = 16 * (1 + sector_bytes + 2);

// The sync, if one starts at cell s: what the byte after it is, or 0.
uint8_t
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

// A copy of a sector on a side: its number and the first cell of its
// data mark.
struct Copy {
	uint8_t number;
	bool tried;  // its data decoded
	size_t data_at;
};

// What is known of a track side, as far as its search has gone.
struct Side {
	bool searched = false;
	bool done = false;  // searched once round
	SearchAt at;
	// The first mark round the track, for the last ID's data mark.
	uint8_t first_mark = 0;
	size_t first_at = 0;
	// The last mark, while it is an ID that fits: its number and place.
	uint8_t id_number = 0;
	size_t id_at = 0;
	std::vector<Copy> copies;  // in track order
	// Per sector number - 1: where its bytes lie in bytes, or not_found,
	// or not_decoded while a copy of it may still be whole.
	std::vector<int32_t> slot;
	std::vector<unsigned char> bytes;  // the sectors decoded, 512 each
};

constexpr int32_t not_found = -1, not_decoded = -2;

// How far a side's blocks are read at a time, and how far beyond what a
// search looks at its cells must be there: a mark and a sector's data.
constexpr size_t read_step = 16 * block;
constexpr size_t reach_bytes = reach_cells / 8 + 2;

}  // namespace

struct HfeTracks {
	std::vector<ByteRange> places;  // per cylinder: where its track lies
	std::vector<Side> sides;        // per cylinder x heads + head
	// The blocks of one cylinder's track, as far as read, and the cells
	// of one side, as far as taken from them: a whole turn once closed.
	int blocks_of = -1;
	bool blocks_all = false;
	size_t blocks_read = 0;
	size_t blocks_room = 0;  // the longest track's blocks
	std::unique_ptr<uint8_t[]> blocks;
	int cells_of = -1;
	bool closed = false;
	size_t loaded = 0;  // the side's bytes in cells
	size_t turn = 0;    // its cells in one turn, once closed
	std::vector<uint8_t> cells, stream;
	HfeWork work;
};

void
HfeTracksFree::operator()(HfeTracks *tracks) const
{
	delete tracks;
}

namespace {

// Reads the blocks of cylinder c's track at least as far as want bytes,
// a step at a time; the blocks of another cylinder are let go.
void
read_blocks(const HfeDisk &d, int c, size_t want)
{
	HfeTracks &t = *d.tracks;
	const ByteRange &place = t.places[static_cast<size_t>(c)];
	if (t.blocks_of != c) {
		t.blocks_read = 0;
		t.blocks_of = c;
		t.blocks_all = false;
	}
	size_t all = static_cast<size_t>(blocks_of(place));
	if (t.blocks_all || want <= t.blocks_read)
		return;
	if (t.blocks == nullptr)
		t.blocks.reset(new uint8_t[t.blocks_room]);
	size_t have = t.blocks_read;
	size_t to = std::min(all, std::max(want, have + read_step));
	size_t got = source_read(d.file, place.at + static_cast<int64_t>(have),
	    t.blocks.get() + have, to - have);
	t.work.bytes_read += static_cast<int64_t>(got);
	t.blocks_read = have + got;
	t.blocks_all = have + got == all || got < to - have;
}

// The side bytes from, up to to, of head h out of the blocks: 256 bytes
// of side 0, then 256 of side 1, in each 512-byte block.  In the last
// block, partly used, side 1 still starts half-way.
void
take_side_bytes(const uint8_t *blocks, size_t length, int head, size_t from,
    size_t to, std::vector<uint8_t> &out)
{
	while (from < to) {
		size_t at = from / half_block * block +
		    static_cast<size_t>(head) * half_block + from % half_block;
		size_t want = std::min(half_block - from % half_block, to - from);
		if (at + want > length) {
			if (at < length)
				out.insert(out.end(), blocks + at, blocks + length);
			return;
		}
		out.insert(out.end(), blocks + at, blocks + at + want);
		from += want;
	}
}

// Makes the cells held those of cylinder c, head h, at least as far as
// the side's byte want; a whole turn, closed, when want reaches its end
// or there is no more.  v3's opcodes are taken out of a whole side.
void
load_cells(const HfeDisk &d, int c, int h, size_t want)
{
	HfeTracks &t = *d.tracks;
	int side = c * d.heads + h;
	if (t.cells_of != side) {
		t.cells_of = side;
		t.cells.clear();
		// Room for a side's cells and what follows them, once.
		t.cells.reserve(t.blocks_room / 2 + reach_bytes + cell_padding);
		t.closed = false;
		t.loaded = 0;
	}
	size_t length = static_cast<size_t>(t.places[static_cast<size_t>(c)].
	    length / 2);
	if (t.closed || (want <= t.loaded && !d.v3))
		return;
	if (d.v3 || want > length)
		want = length;
	read_blocks(d, c, (want + half_block - 1) / half_block * block);
	// The bytes beyond those loaded go where the padding was.
	t.cells.resize(t.loaded);
	take_side_bytes(t.blocks.get(), t.blocks_read, h, t.loaded, want,
	    t.cells);
	t.loaded = t.cells.size();
	Cells cells{t.cells, 0, 8 * t.loaded};
	// A track cut short by the file's end ends where its blocks do.
	if (t.loaded == length || (t.blocks_all && t.loaded < want)) {
		if (d.v3) {
			t.stream.swap(t.cells);
			t.cells.clear();
			cells.total = 0;
			v3_cells(t.stream, cells);
		}
		cells.close_turn(reach_cells);
		t.turn = cells.turn;
		t.closed = true;
	} else {
		t.cells.insert(t.cells.end(), cell_padding, 0);
	}
}

// The cells held, as load_cells left them.
Cells
held_cells(const HfeDisk &d)
{
	const HfeTracks &t = *d.tracks;
	return Cells{d.tracks->cells, t.closed ? t.turn : 8 * t.loaded,
	    8 * (t.cells.size() - cell_padding)};
}

// Makes the data mark at cell at a copy of the sector whose ID, the mark
// before it, waits in s, if it lies within a gap of it: gap cells on.
void
take_copy(Side &s, size_t at, size_t gap)
{
	if (s.id_number == 0 || gap == 0 || gap > data_mark_window)
		return;
	if (s.slot.size() < s.id_number)
		s.slot.resize(s.id_number, not_decoded);
	s.copies.push_back({s.id_number, false, at});
}

// Notes a mark the search of side s of cylinder c, head h met at cell at
// (within the turn, of turn cells when known, else 0): an ID that fits
// waits for the next mark, and is a copy of its sector when that is a
// data mark within a gap.
void
note_mark(const Cells &cells, int c, int h, Side &s, size_t at, uint8_t mark,
    size_t turn)
{
	if (s.first_mark == 0) {
		s.first_mark = mark;
		s.first_at = at;
	}
	if (mark != mark_id)
		take_copy(s, at, turn != 0 ? (at + turn - s.id_at) % turn :
		    at - s.id_at);
	s.id_number = 0;
	if (mark != mark_id)
		return;
	unsigned char id[7];
	mfm_bytes(cells, at, id, sizeof id);
	int r = id[3];
	if (crc_fits(id, sizeof id) && id[1] == c && id[2] == h &&
	    id[4] == size_code_512 && r >= 1 && r <= sector_number_limit) {
		s.id_number = static_cast<uint8_t>(r);
		s.id_at = at;
	}
}

// Searches side s of cylinder c, head h a step further, or once round
// with all.  The last ID's data mark may be the first mark, across the
// track's start.
void
search_side(const HfeDisk &d, int c, int h, Side &s, bool all)
{
	HfeTracks &t = *d.tracks;
	if (!s.searched) {
		s.searched = true;
		t.work.sides_searched++;
	}
	load_cells(d, c, h, all ? SIZE_MAX : s.at.byte + read_step / 2 +
	    reach_bytes);
	Cells cells = held_cells(d);
	size_t turn = t.closed ? t.turn : 0;
	auto found = [&](size_t at, uint8_t mark) {
		note_mark(cells, c, h, s, turn != 0 ? at % turn : at, mark, turn);
	};
	if (!t.closed) {
		// A group before end may hold a sync that starts a little
		// beyond it; the cells loaded reach past both.
		size_t end = t.loaded - reach_bytes;
		search_marks(cells, s.at, end, 8 * (end + 16), found);
		return;
	}
	if (t.turn >= 64)
		search_marks(cells, s.at, (t.turn + 48) / 8 + 1, t.turn, found);
	s.done = true;
	if (s.first_mark != mark_id && s.first_mark != 0)
		take_copy(s, s.first_at, (s.first_at + t.turn - s.id_at) % t.turn);
	s.id_number = 0;
}

// Decodes copy's data, on the side of cylinder c, head h: whether it is
// whole, with its 512 bytes in data + 1.
bool
decode_copy(const HfeDisk &d, int c, int h, const Copy &copy,
    unsigned char (&data)[1 + sector_bytes + 2])
{
	load_cells(d, c, h, (copy.data_at + data_cells) / 8 + 2);
	Cells cells = held_cells(d);
	// A copy across the track's start reads on into its first cells.
	if (d.tracks->closed)
		mfm_bytes(cells, copy.data_at % d.tracks->turn, data, sizeof data);
	else
		mfm_bytes(cells, copy.data_at, data, sizeof data);
	d.tracks->work.sectors_decoded++;
	return crc_fits(data, sizeof data);
}

// Sector r (from 1) of cylinder c, head h: its bytes, or null when no
// copy of it is whole.  The side is searched as far as the first whole
// copy, the copies met decoded in track order.
const unsigned char *
side_sector(const HfeDisk &d, int c, int h, size_t r)
{
	Side &s = d.tracks->sides[static_cast<size_t>(c * d.heads + h)];
	if (r < 1)
		return nullptr;
	for (size_t tried = 0;;) {
		if (r <= s.slot.size() && s.slot[r - 1] != not_decoded)
			break;
		for (; tried < s.copies.size(); tried++) {
			Copy &copy = s.copies[tried];
			if (copy.number != r || copy.tried)
				continue;
			copy.tried = true;
			unsigned char data[1 + sector_bytes + 2];
			if (!decode_copy(d, c, h, copy, data))
				continue;
			s.slot[r - 1] = static_cast<int32_t>(s.bytes.size());
			s.bytes.insert(s.bytes.end(), data + 1, data + 1 +
			    sector_bytes);
			break;
		}
		if (r <= s.slot.size() && s.slot[r - 1] >= 0)
			break;
		if (s.done) {
			if (r <= s.slot.size())
				s.slot[r - 1] = not_found;
			break;
		}
		search_side(d, c, h, s, false);
	}
	return r <= s.slot.size() && s.slot[r - 1] >= 0 ?
	    s.bytes.data() + s.slot[r - 1] : nullptr;
}

// The highest sector number that the side of cylinder 0, head h holds
// whole, if it is above at_least; else at_least.
size_t
highest_sector(const HfeDisk &d, int h, size_t at_least)
{
	Side &s = d.tracks->sides[static_cast<size_t>(h)];
	while (!s.done)
		search_side(d, 0, h, s, true);
	for (size_t r = s.slot.size(); r > at_least; r--)
		if (side_sector(d, 0, h, r) != nullptr)
			return r;
	return at_least;
}

// The volume's sector number: its bytes, or null when it was not found.
const unsigned char *
sector(const HfeDisk &d, int64_t number)
{
	int64_t per_cylinder = int64_t{d.heads} * d.sectors_per_track;
	int c = static_cast<int>(number / per_cylinder);
	int h = static_cast<int>(number % per_cylinder / d.sectors_per_track);
	size_t r = static_cast<size_t>(number % d.sectors_per_track) + 1;
	return side_sector(d, c, h, r);
}

// The volume's bytes, n at at as far as its size: a sector not found
// reads as zeros or, with stop, ends the read where it begins.
size_t
read_sectors(const HfeDisk &d, int64_t at, void *buffer, size_t n, bool stop)
{
	if (at < 0 || at >= d.size)
		return 0;
	n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n),
	    d.size - at));
	unsigned char *out = static_cast<unsigned char *>(buffer);
	for (size_t done = 0; done < n;) {
		int64_t here = at + static_cast<int64_t>(done);
		int64_t within = here % sector_bytes;
		size_t take = static_cast<size_t>(std::min<int64_t>(
		    sector_bytes - within, static_cast<int64_t>(n - done)));
		const unsigned char *s = sector(d, here / sector_bytes);
		if (s != nullptr)
			std::memcpy(out + done, s + within, take);
		else if (stop)
			return done;
		else
			std::memset(out + done, 0, take);
		done += take;
	}
	return n;
}

size_t
read_volume(const void *context, int64_t at, void *buffer, size_t n)
{
	return read_sectors(*static_cast<const HfeDisk *>(context), at, buffer,
	    n, false);
}

size_t
read_file_bytes(const void *context, int64_t at, void *buffer, size_t n)
{
	return read_sectors(*static_cast<const HfeDisk *>(context), at, buffer,
	    n, true);
}

}  // namespace

bool
hfe_probe(const unsigned char *head, size_t n)
{
	return n >= 20 && (std::memcmp(head, "HXCPICFE", 8) == 0 ||
	    std::memcmp(head, "HXCHFEV3", 8) == 0) && head[9] >= 1 &&
	    (head[10] == 1 || head[10] == 2);
}

HfeWork
hfe_work(const HfeDisk &d)
{
	return d.tracks != nullptr ? d.tracks->work : HfeWork{};
}

bool
hfe_open(HfeDisk &d, const Source &file)
{
	unsigned char h[block];
	if (!source_read_all(file, 0, h, sizeof h) || !hfe_probe(h, sizeof h))
		return false;
	d.file = file;
	d.v3 = h[7] == '3';
	d.cylinders = h[9];
	d.heads = h[10];
	d.tracks.reset(new HfeTracks);
	HfeTracks &t = *d.tracks;
	t.sides.resize(static_cast<size_t>(d.cylinders * d.heads));
	// The table: an offset in blocks and a length in bytes per cylinder.
	int64_t table_at = int64_t{get_word(h + 18)} * block;
	std::vector<unsigned char> table(static_cast<size_t>(d.cylinders) * 4);
	size_t got = source_read(file, table_at, table.data(), table.size());
	for (size_t c = 0; c < static_cast<size_t>(d.cylinders); c++) {
		ByteRange place{0, 0};
		if (4 * c + 4 <= got && get_word(&table[4 * c]) != 0) {
			place.at = int64_t{get_word(&table[4 * c])} * block;
			place.length = get_word(&table[4 * c + 2]);
		}
		// A track over another's blocks is none: no writer shares
		// them, and decoding the same bytes again and again would cost
		// what the file's size does not allow.
		for (const ByteRange &other : t.places)
			if (place.at < other.at + blocks_of(other) &&
			    other.at < place.at + blocks_of(place))
				place = {0, 0};
		t.places.push_back(place);
		t.blocks_room = std::max(t.blocks_room,
		    static_cast<size_t>(blocks_of(place)));
	}
	// Geometry: the highest sector number that cylinder 0 holds whole.
	size_t highest = 0;
	for (int head = 0; head < d.heads; head++)
		highest = highest_sector(d, head, highest);
	d.sectors_per_track = static_cast<int>(highest);
	d.size = int64_t{d.cylinders} * d.heads * d.sectors_per_track *
	    sector_bytes;
	return highest > 0;
}

size_t
hfe_read(const HfeDisk &d, int64_t at, void *buffer, size_t n)
{
	return read_sectors(d, at, buffer, n, false);
}

Source
hfe_source(const HfeDisk &d)
{
	return Source{read_volume, &d, 0, d.size};
}

Source
hfe_file_source(const HfeDisk &d)
{
	return Source{read_file_bytes, &d, 0, d.size};
}

void
hfe_damage(const HfeDisk &d, int64_t at, int64_t length,
    std::vector<ByteRange> &damaged)
{
	damaged.clear();
	int64_t end = std::min(at + length, d.size);
	at = std::max<int64_t>(at, 0);
	for (int64_t s = at / sector_bytes; s * sector_bytes < end; s++) {
		if (sector(d, s) != nullptr)
			continue;
		int64_t from = std::max(at, s * sector_bytes);
		int64_t to = std::min(end, (s + 1) * sector_bytes);
		if (!damaged.empty() && damaged.back().at +
		    damaged.back().length == from)
			damaged.back().length += to - from;
		else
			damaged.push_back({from, to - from});
	}
}
