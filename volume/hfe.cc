/*
 * The HFE decoder: a track's side is read from its interleaved blocks
 * into cells (v3 opcodes taken out), searched once round for the sync
 * marks, and each ID address mark with a fitting CRC paired with the
 * data address mark that follows it within a gap.
 */
#include "volume/hfe.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/keyboard_files.h"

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

// A track side's bytes, from its blocks: 256 bytes of side 0, then 256
// of side 1, in each 512-byte block.  In the last block, partly used,
// side 1 still starts half-way.
void
side_bytes(const std::vector<uint8_t> &blocks, size_t side_length, int head,
    std::vector<uint8_t> &out)
{
	for (size_t done = 0; done < side_length; done += half_block) {
		size_t at = done * 2 + static_cast<size_t>(head) * half_block;
		size_t want = std::min(half_block, side_length - done);
		if (at + want > blocks.size()) {
			if (at < blocks.size())
				out.insert(out.end(), blocks.begin() +
				    static_cast<long>(at), blocks.end());
			break;
		}
		out.insert(out.end(), blocks.begin() + static_cast<long>(at),
		    blocks.begin() + static_cast<long>(at + want));
	}
}

// Makes the cells of cylinder c, head h the ones the disk holds, reading
// the cylinder's blocks unless they are those read last.
void
load_cells(const HfeDisk &d, int c, int h)
{
	int side = c * d.heads + h;
	if (d.cells_of == side)
		return;
	const ByteRange &place = d.places[static_cast<size_t>(c)];
	if (d.blocks_of != c) {
		d.blocks.resize(static_cast<size_t>(blocks_of(place)));
		d.blocks.resize(source_read(d.file, place.at, d.blocks.data(),
		    d.blocks.size()));
		d.blocks_of = c;
	}
	size_t side_length = static_cast<size_t>(place.length / 2);
	d.cells.clear();
	Cells cells{d.cells};
	if (d.v3) {
		d.stream.clear();
		side_bytes(d.blocks, side_length, h, d.stream);
		v3_cells(d.stream, cells);
	} else {
		side_bytes(d.blocks, side_length, h, d.cells);
		cells.total = 8 * d.cells.size();
	}
	cells.close_turn(reach_cells);
	d.turn = cells.turn;
	d.cells_of = side;
}

// The cells the disk holds, as load_cells left them.
Cells
held_cells(const HfeDisk &d)
{
	return Cells{d.cells, d.turn, 8 * (d.cells.size() - cell_padding)};
}

// The data byte of each 16 cells, the first in the lowest bit.
constexpr std::array<uint8_t, 65536> data_of_cells = [] {
	std::array<uint8_t, 65536> t{};
	for (unsigned v = 0; v < 65536; v++) {
		unsigned d = 0;
		for (int k = 0; k < 8; k++)
			d |= (v >> (2 * k + 1) & 1u) << (7 - k);
		t[v] = static_cast<uint8_t>(d);
	}
	return t;
}();

// n bytes of MFM data from cell p on, four (64 cells) a step.
void
mfm_bytes(const Cells &cells, size_t p, unsigned char *out, size_t n)
{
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
			out[i + k] = data_of_cells[x & 0xFFFF];
	}
}

struct Mark {
	size_t at;  // the first cell of the mark byte, within the turn
	uint8_t mark;
};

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

// Every sync that starts within the turn, once, but for those inside a
// sector's data, as a controller reads a track: where the byte after it
// starts and what it is.  A sync's 48 cells hold at least five whole
// bytes, so four pairs of them that follow each other, one starting at
// a multiple of four: only those pairs are looked at, four a step, and
// only where one can lie inside a sync are the cells compared, at the
// starts its phase allows.
void
find_marks(const Cells &cells, std::vector<Mark> &marks)
{
	marks.clear();
	const uint8_t *b = cells.bytes.data();
	size_t bytes = (cells.turn + 48) / 8 + 1;
	size_t from = 0;  // the cells from which a sync may still start
	for (size_t i = 0; i < bytes;) {
		if ((in_sync(b + i) | in_sync(b + i + 4) | in_sync(b + i + 8) |
		    in_sync(b + i + 12)) == 0) {
			i += 16;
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
				if (start < static_cast<int64_t>(from) ||
				    start >= static_cast<int64_t>(cells.turn))
					continue;
				size_t s = static_cast<size_t>(start);
				uint8_t m = mark_at(cells, s);
				if (m == 0)
					continue;
				marks.push_back({(s + 48) % cells.turn, m});
				if (m != mark_id) {
					// Go on behind the data, from the group
					// of bytes where it ends.
					from = s + 48 + data_cells;
					next = from / 8 / 16 * 16;
					break;
				}
			}
			from = std::max(from, 8 * j + 1);
		}
		i = std::max(next, i + 16);
	}
}

// Notes the copies of the sectors of cylinder c, head h: each ID whose
// CRC fits and that names the track, with the data mark that follows it
// within a gap.
void
find_copies(const Cells &cells, int c, int h, HfeSide &side)
{
	std::vector<Mark> marks;
	find_marks(cells, marks);
	size_t n = cells.turn;
	for (size_t i = 0; i < marks.size(); i++) {
		if (marks[i].mark != mark_id)
			continue;
		unsigned char id[7];
		mfm_bytes(cells, marks[i].at, id, sizeof id);
		int r = id[3];
		if (!crc_fits(id, sizeof id) || id[1] != c || id[2] != h ||
		    id[4] != size_code_512 || r < 1 || r > sector_number_limit)
			continue;
		// The next mark round the track, if it is a data mark near.
		const Mark &next = marks[(i + 1) % marks.size()];
		size_t gap = (next.at + n - marks[i].at) % n;
		if (next.mark == mark_id || gap == 0 || gap > data_mark_window)
			continue;
		if (side.slot.size() < static_cast<size_t>(r))
			side.slot.resize(static_cast<size_t>(r), hfe_not_decoded);
		side.copies.push_back({static_cast<uint8_t>(r),
		    static_cast<uint32_t>(next.at)});
	}
}

// What is known of the side of cylinder c, head h: its marks searched for
// on the first call.
HfeSide &
side_of(const HfeDisk &d, int c, int h)
{
	HfeSide &side = d.sides[static_cast<size_t>(c * d.heads + h)];
	if (side.scanned)
		return side;
	side.scanned = true;
	load_cells(d, c, h);
	Cells cells = held_cells(d);
	if (cells.turn >= 64)
		find_copies(cells, c, h, side);
	return side;
}

// Sector r (from 1) of cylinder c, head h: its bytes, or null when no
// copy of it is whole.  Its copies are decoded, in track order, on the
// first call, until one is.
const unsigned char *
side_sector(const HfeDisk &d, int c, int h, size_t r)
{
	HfeSide &side = side_of(d, c, h);
	if (r < 1 || r > side.slot.size())
		return nullptr;
	int32_t &slot = side.slot[r - 1];
	if (slot == hfe_not_decoded) {
		slot = hfe_not_found;
		for (const HfeCopy &copy : side.copies) {
			if (copy.number != r)
				continue;
			load_cells(d, c, h);
			Cells cells = held_cells(d);
			unsigned char data[1 + sector_bytes + 2];
			mfm_bytes(cells, copy.data_at, data, sizeof data);
			if (!crc_fits(data, sizeof data))
				continue;
			slot = static_cast<int32_t>(side.bytes.size());
			side.bytes.insert(side.bytes.end(), data + 1,
			    data + 1 + sector_bytes);
			break;
		}
	}
	return slot >= 0 ? side.bytes.data() + slot : nullptr;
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
	d.places.clear();
	d.sides.assign(static_cast<size_t>(d.cylinders * d.heads), HfeSide{});
	d.cells_of = d.blocks_of = -1;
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
		for (const ByteRange &other : d.places)
			if (place.at < other.at + blocks_of(other) &&
			    other.at < place.at + blocks_of(place))
				place = {0, 0};
		d.places.push_back(place);
	}
	// Geometry: the highest sector number that cylinder 0 holds whole.
	size_t highest = 0;
	for (int head = 0; head < d.heads; head++)
		for (size_t r = side_of(d, 0, head).slot.size(); r > highest; r--)
			if (side_sector(d, 0, head, r) != nullptr) {
				highest = r;
				break;
			}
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
