/*
 * The HFE decoder: a track's side is read from its interleaved blocks
 * into cells (v3 opcodes taken out), searched once round for the sync
 * marks, and each ID address mark with a fitting CRC paired with the
 * data address mark that follows it within a gap.
 */
#include "volume/hfe.h"

#include <algorithm>
#include <cstring>

#include "files/keyboard_files.h"

namespace {

constexpr size_t block = 512;
constexpr size_t half_block = 256;
constexpr int64_t sector_bytes = 512;
constexpr uint8_t size_code_512 = 2;
constexpr int sector_number_limit = 63;
constexpr uint64_t sync_cells = 0x448944894489;  // three A1 marks
constexpr uint64_t sync_mask = 0xFFFFFFFFFFFF;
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
	b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
	b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
	return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

uint16_t
crc_ccitt(uint16_t crc, const unsigned char *bytes, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
		for (int k = 0; k < 8; k++)
			crc = static_cast<uint16_t>(crc & 0x8000 ?
			    crc << 1 ^ 0x1021 : crc << 1);
	}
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

void
add_cells(std::vector<uint8_t> &cells, uint8_t b, int from)
{
	for (int k = from; k < 8; k++)
		cells.push_back(b >> k & 1);
}

// The cells of one side's stream: the first cell of each byte is its
// least significant bit.  v3's opcodes give no cells, but F3 n takes
// the first n cells of the byte after it away and F4 stands for a byte
// of cells that carry nothing.
void
stream_cells(const std::vector<uint8_t> &stream, bool v3,
    std::vector<uint8_t> &cells)
{
	cells.clear();
	for (size_t i = 0; i < stream.size(); i++) {
		uint8_t b = stream[i];
		if (!v3 || (b & 0x0F) != 0x0F) {
			add_cells(cells, b, 0);
		} else if (b == opcode_bit_rate) {
			i++;
		} else if (b == opcode_skip) {
			if (i + 2 < stream.size())
				add_cells(cells, stream[i + 2],
				    std::min(8, int{reverse_bits(stream[i + 1])}));
			i += 2;
		} else if (b == opcode_random) {
			add_cells(cells, 0, 0);
		}
	}
}

// A track side's bytes, from its blocks: 256 bytes of side 0, then 256
// of side 1, in each 512-byte block.
void
side_stream(const HfeDisk &d, const ByteRange &place, int head,
    std::vector<uint8_t> &stream)
{
	stream.clear();
	int64_t side_length = place.length / 2;
	unsigned char half[half_block];
	for (int64_t done = 0; done < side_length; done += half_block) {
		int64_t at = place.at + done * 2 + head * int64_t{half_block};
		size_t want = static_cast<size_t>(std::min<int64_t>(half_block,
		    side_length - done));
		size_t got = source_read(d.file, at, half, want);
		stream.insert(stream.end(), half, half + got);
		if (got < want)
			break;
	}
}

// Reads n bytes of MFM data from the cell after position p, round the
// track.
void
mfm_bytes(const std::vector<uint8_t> &cells, size_t p, unsigned char *out,
    size_t n)
{
	size_t count = cells.size();
	for (size_t i = 0; i < n; i++) {
		uint8_t b = 0;
		for (size_t k = 0; k < 8; k++)
			b = static_cast<uint8_t>(b << 1 |
			    cells[(p + 16 * i + 2 * k + 1) % count]);
		out[i] = b;
	}
}

struct Mark {
	size_t at;  // the first cell of the mark byte
	uint8_t mark;
};

// Every sync of the side, once round: where the byte after it starts and
// what it is.
void
find_marks(const std::vector<uint8_t> &cells, std::vector<Mark> &marks)
{
	marks.clear();
	size_t n = cells.size();
	uint64_t shift = 0;
	for (size_t i = 0; i < n + 47; i++) {
		shift = (shift << 1 | cells[i % n]) & sync_mask;
		if (i >= 47 && shift == sync_cells) {
			Mark m{(i + 1) % n, 0};
			mfm_bytes(cells, m.at, &m.mark, 1);
			if (m.mark == mark_id || m.mark == mark_data ||
			    m.mark == mark_deleted)
				marks.push_back(m);
		}
	}
}

// Takes the sectors of the side's cells for cylinder c and head h.
void
take_sectors(const HfeDisk &d, int c, int h, HfeTrack &t)
{
	std::vector<Mark> marks;
	find_marks(d.cells, marks);
	size_t n = d.cells.size();
	for (size_t i = 0; i < marks.size(); i++) {
		if (marks[i].mark != mark_id)
			continue;
		unsigned char id[7];
		mfm_bytes(d.cells, marks[i].at, id, sizeof id);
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
		mfm_bytes(d.cells, next.at, data, sizeof data);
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
	stream_cells(stream, d.v3, d.cells);
	if (d.cells.size() >= 64)
		take_sectors(d, c, h, t);
	d.cells.clear();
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
			if (place.at < other.at + other.length &&
			    other.at < place.at + place.length)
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
