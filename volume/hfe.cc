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

// CRC-CCITT, four bytes a step: the state and the four bytes make one
// 32-bit value, and the CRC of each of its bytes followed by the zero
// bytes after it comes from a table of its own.
uint16_t
crc_ccitt(uint16_t crc, const unsigned char *bytes, size_t n)
{
	static const auto table = [] {
		std::array<std::array<uint16_t, 256>, 4> t{};
		for (unsigned i = 0; i < 256; i++) {
			unsigned c = i << 8;
			for (int k = 0; k < 8; k++)
				c = c & 0x8000 ? c << 1 ^ 0x1021 : c << 1;
			t[0][i] = static_cast<uint16_t>(c);
		}
		for (size_t k = 1; k < 4; k++)
			for (unsigned i = 0; i < 256; i++) {
				unsigned v = t[k - 1][i];
				t[k][i] = static_cast<uint16_t>(v << 8 ^ t[0][v >> 8]);
			}
		return t;
	}();
	size_t i = 0;
	for (; i + 4 <= n; i += 4) {
		uint32_t v = uint32_t{crc} << 16 ^ (uint32_t{bytes[i]} << 24 |
		    uint32_t{bytes[i + 1]} << 16 | uint32_t{bytes[i + 2]} << 8 |
		    bytes[i + 3]);
		crc = static_cast<uint16_t>(table[3][v >> 24] ^
		    table[2][v >> 16 & 0xFF] ^ table[1][v >> 8 & 0xFF] ^
		    table[0][v & 0xFF]);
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

// A side's cells in time order, eight a byte, the first in the highest
// bit.  After one turn of the track come its first cells again, as far as
// a mark and a sector's data reach, so that what crosses the track's
// start reads straight on.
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
		    bit << (7 - total % 8));
		total++;
	}

	// Eight cells, the first in the highest bit.
	void
	push_byte(uint8_t b, int from = 0)
	{
		if (total % 8 == 0 && from == 0) {
			bytes.push_back(b);
			total += 8;
			return;
		}
		for (int k = from; k < 8; k++)
			push(b >> (7 - k) & 1u);
	}

	unsigned
	cell(size_t i) const
	{
		return bytes[i / 8] >> (7 - i % 8) & 1u;
	}

	// The 16 cells from i, the first in the highest bit; i + 16 must
	// be within total.
	uint16_t
	word(size_t i) const
	{
		const uint8_t *b = bytes.data() + i / 8;
		uint32_t w = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
		return static_cast<uint16_t>(w >> (8 - i % 8));
	}

	// The cells of the turn again, to what a mark at its last cell
	// reads; three bytes of zeros after, for word.
	void
	close_turn(size_t reach)
	{
		turn = total;
		if (turn % 8 == 0)
			for (size_t i = 0; turn > 0 && i < reach / 8 + 1; i++)
				bytes.push_back(bytes[i % (turn / 8)]);
		else
			for (size_t i = 0; i < reach; i++)
				push(cell(i % turn));
		total = 8 * bytes.size();
		bytes.insert(bytes.end(), 3, 0);
	}
};

// What a mark and the bytes after it take, beyond the turn: the sync,
// the mark, a sector's data and its CRC.
constexpr size_t reach_cells = 48 + 16 * (1 + sector_bytes + 2) + 16;

// The cells of one side's stream, whose bytes hold the first cell in
// their lowest bit.  v3's opcodes give no cells, but F3 n takes the
// first n cells of the byte after it away and F4 stands for a byte of
// cells that carry nothing.
void
stream_cells(const std::vector<uint8_t> &stream, bool v3, Cells &cells)
{
	if (!v3) {
		cells.bytes.resize(stream.size());
		for (size_t i = 0; i < stream.size(); i++)
			cells.bytes[i] = reverse_bits(stream[i]);
		cells.total = 8 * stream.size();
	}
	for (size_t i = 0; v3 && i < stream.size(); i++) {
		uint8_t b = stream[i];
		if ((b & 0x0F) != 0x0F) {
			cells.push_byte(reverse_bits(b));
		} else if (b == opcode_bit_rate) {
			i++;
		} else if (b == opcode_skip) {
			if (i + 2 < stream.size())
				cells.push_byte(reverse_bits(stream[i + 2]),
				    std::min(8, int{reverse_bits(stream[i + 1])}));
			i += 2;
		} else if (b == opcode_random) {
			cells.push_byte(0);
		}
	}
	cells.close_turn(reach_cells);
}

// The bytes of the blocks that a track takes in the file.
int64_t
blocks_of(const ByteRange &place)
{
	int64_t side_length = place.length / 2;
	return (side_length + int64_t{half_block} - 1) / int64_t{half_block} *
	    int64_t{block};
}

// A track side's bytes, from its blocks, read at once: 256 bytes of side
// 0, then 256 of side 1, in each 512-byte block.
void
side_stream(const HfeDisk &d, const ByteRange &place, int head,
    std::vector<uint8_t> &stream)
{
	stream.clear();
	// In the last block, partly used, side 1 still starts half-way.
	size_t side_length = static_cast<size_t>(place.length / 2);
	std::vector<uint8_t> blocks(static_cast<size_t>(blocks_of(place)));
	blocks.resize(source_read(d.file, place.at, blocks.data(),
	    blocks.size()));
	for (size_t done = 0; done < side_length; done += half_block) {
		size_t at = done * 2 + static_cast<size_t>(head) * half_block;
		size_t want = std::min(half_block, side_length - done);
		if (at + want > blocks.size()) {
			if (at < blocks.size())
				stream.insert(stream.end(), blocks.begin() +
				    static_cast<long>(at), blocks.end());
			break;
		}
		stream.insert(stream.end(), blocks.begin() + static_cast<long>(at),
		    blocks.begin() + static_cast<long>(at + want));
	}
}

// The data bits of 16 cells: every second one, from the second.
uint8_t
mfm_data(uint16_t cells)
{
	static const auto odd = [] {
		std::array<uint8_t, 256> t{};
		for (unsigned x = 0; x < 256; x++)
			t[x] = static_cast<uint8_t>((x & 1) | (x >> 1 & 2) |
			    (x >> 2 & 4) | (x >> 3 & 8));
		return t;
	}();
	return static_cast<uint8_t>(odd[cells >> 8] << 4 | odd[cells & 0xFF]);
}

// n bytes of MFM data from cell p on.
void
mfm_bytes(const Cells &cells, size_t p, unsigned char *out, size_t n)
{
	for (size_t i = 0; i < n; i++)
		out[i] = mfm_data(cells.word(p + 16 * i));
}

struct Mark {
	size_t at;  // the first cell of the mark byte, within the turn
	uint8_t mark;
};

// Whether the byte of cells can lie inside the cells of the three A1
// syncs, at some alignment.
bool
in_sync(uint8_t b)
{
	static const auto table = [] {
		std::array<bool, 256> t{};
		uint64_t pattern = 0x4489448944894489;
		for (int k = 0; k < 16; k++)
			t[pattern >> (56 - k) & 0xFF] = true;
		return t;
	}();
	return table[b];
}

// Every sync that starts within the turn, once: where the byte after it
// starts and what it is.  A sync covers at least five whole bytes, each
// one of the sixteen that can lie inside it, so only where five such
// follow each other are the cells compared one alignment at a time.  A
// run of five holds one byte of every fifth, so only those are looked
// at first.
void
find_marks(const Cells &cells, std::vector<Mark> &marks)
{
	marks.clear();
	const uint8_t *b = cells.bytes.data();
	size_t bytes = (cells.turn + 48) / 8 + 1;
	size_t checked = 0;
	for (size_t i = 0; i < bytes; i += 5) {
		if (!in_sync(b[i]))
			continue;
		size_t lo = i, hi = i;
		while (lo > 0 && lo + 4 > i && in_sync(b[lo - 1]))
			lo--;
		while (hi + 1 < bytes && hi < i + 4 && in_sync(b[hi + 1]))
			hi++;
		if (hi - lo < 4)
			continue;
		// Each run of five that ends at j in lo + 4 .. hi: a sync
		// from (j - 5) x 8 + 1 to (j - 4) x 8.
		size_t from = std::max(checked, lo > 0 ? (lo - 1) * 8 : 0);
		for (size_t s = from; s <= (hi - 4) * 8 && s < cells.turn; s++) {
			checked = s + 1;
			if (cells.word(s) != 0x4489 || cells.word(s + 16) !=
			    0x4489 || cells.word(s + 32) != 0x4489)
				continue;
			Mark m{(s + 48) % cells.turn, 0};
			mfm_bytes(cells, s + 48, &m.mark, 1);
			if (m.mark == mark_id || m.mark == mark_data ||
			    m.mark == mark_deleted)
				marks.push_back(m);
		}
	}
}

// Takes the sectors of the side's cells for cylinder c and head h.
void
take_sectors(const Cells &cells, int c, int h, HfeTrack &t)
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
		if (t.slot.size() < static_cast<size_t>(r))
			t.slot.resize(static_cast<size_t>(r), -1);
		if (t.slot[static_cast<size_t>(r - 1)] >= 0)
			continue;
		// The next mark round the track, if it is a data mark near.
		const Mark &next = marks[(i + 1) % marks.size()];
		size_t gap = (next.at + n - marks[i].at) % n;
		if (next.mark == mark_id || gap == 0 || gap > data_mark_window)
			continue;
		unsigned char data[1 + sector_bytes + 2];
		mfm_bytes(cells, next.at, data, sizeof data);
		if (!crc_fits(data, sizeof data))
			continue;
		t.slot[static_cast<size_t>(r - 1)] =
		    static_cast<int32_t>(t.bytes.size());
		t.bytes.insert(t.bytes.end(), data + 1, data + 1 + sector_bytes);
	}
}

// The decoded track of cylinder c, head h.
const HfeTrack &
track(const HfeDisk &d, int c, int h)
{
	HfeTrack &t = d.tracks[static_cast<size_t>(c * d.heads + h)];
	if (t.decoded)
		return t;
	t.decoded = true;
	std::vector<uint8_t> stream;
	side_stream(d, d.places[static_cast<size_t>(c)], h, stream);
	d.cells.clear();
	Cells cells{d.cells};
	stream_cells(stream, d.v3, cells);
	if (cells.turn >= 64)
		take_sectors(cells, c, h, t);
	return t;
}

// The sector's bytes, or null when it was not found.
const unsigned char *
sector(const HfeDisk &d, int64_t number)
{
	int64_t per_cylinder = int64_t{d.heads} * d.sectors_per_track;
	int c = static_cast<int>(number / per_cylinder);
	int h = static_cast<int>(number % per_cylinder / d.sectors_per_track);
	size_t r = static_cast<size_t>(number % d.sectors_per_track);
	const HfeTrack &t = track(d, c, h);
	if (r >= t.slot.size() || t.slot[r] < 0)
		return nullptr;
	return t.bytes.data() + t.slot[r];
}

size_t
read_volume(const void *context, int64_t at, void *buffer, size_t n)
{
	return hfe_read(*static_cast<const HfeDisk *>(context), at, buffer, n);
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
	d.tracks.assign(static_cast<size_t>(d.cylinders * d.heads), HfeTrack{});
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
	// Geometry: the highest sector number that cylinder 0 holds.
	size_t highest = 0;
	for (int head = 0; head < d.heads; head++) {
		const HfeTrack &t = track(d, 0, head);
		for (size_t r = 0; r < t.slot.size(); r++)
			if (t.slot[r] >= 0)
				highest = std::max(highest, r + 1);
	}
	d.sectors_per_track = static_cast<int>(highest);
	d.size = int64_t{d.cylinders} * d.heads * d.sectors_per_track *
	    sector_bytes;
	return highest > 0;
}

size_t
hfe_read(const HfeDisk &d, int64_t at, void *buffer, size_t n)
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
		else
			std::memset(out + done, 0, take);
		done += take;
	}
	return n;
}

Source
hfe_source(const HfeDisk &d)
{
	return Source{read_volume, &d, 0, d.size};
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
