/*
 * The HFE decoder: a track side's cells are taken from its interleaved
 * blocks (v3 opcodes taken out) as far as a read needs, searched from the
 * track's start for the sync marks (volume/mfm.h), and each ID address
 * mark with a fitting CRC paired with the data address mark that follows
 * it within a gap; a sector's data is decoded when a read first asks for
 * it.
 */
#include "volume/hfe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/bytes.h"
#include "volume/kinds.h"
#include "volume/mfm.h"

namespace {

constexpr size_t block = 512;
constexpr size_t half_block = 256;
constexpr uint8_t size_code_512 = 2;
constexpr int sector_number_limit = 63;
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

// The highest sector number of which cylinder c holds an ID and a data
// mark, on either side, each searched once round; 0 for none.
size_t
highest_sector(const HfeDisk &d, int c)
{
	size_t highest = 0;
	for (int h = 0; h < d.heads; h++) {
		Side &s = d.tracks->sides[static_cast<size_t>(c * d.heads + h)];
		while (!s.done)
			search_side(d, c, h, s, true);
		highest = std::max(highest, s.slot.size());
	}
	return highest;
}

// The sectors a track that most cylinders agree on, the higher of two
// that as many do; 0 when no cylinder holds a sector.  outside: some
// cylinder holds a sector beyond it.
size_t
agreed_sectors(const HfeDisk &d, bool &outside)
{
	std::vector<size_t> highest(static_cast<size_t>(d.cylinders));
	std::array<int, sector_number_limit + 1> votes{};
	for (int c = 0; c < d.cylinders; c++) {
		highest[static_cast<size_t>(c)] = highest_sector(d, c);
		if (highest[static_cast<size_t>(c)] != 0)
			votes[highest[static_cast<size_t>(c)]]++;
	}
	size_t agreed = 0;
	for (size_t n = 1; n < votes.size(); n++)
		if (votes[n] != 0 && votes[n] >= votes[agreed])
			agreed = n;
	outside = false;
	for (size_t n : highest)
		outside |= n > agreed;
	return agreed;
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

// Counts sector number, not found, as met by a read of the volume, once.
void
note_missing(const HfeDisk &d, int64_t number)
{
	size_t n = static_cast<size_t>(number);
	if (d.met.size() <= n)
		d.met.resize(static_cast<size_t>(d.size / sector_bytes) + 1);
	if (n < d.met.size() && !d.met[n]) {
		d.met[n] = true;
		d.missing_met++;
	}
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
		if (s != nullptr) {
			std::memcpy(out + done, s + within, take);
		} else if (stop) {
			return done;
		} else {
			std::memset(out + done, 0, take);
			note_missing(d, here / sector_bytes);
		}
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
	// Geometry: the sectors a track that most cylinders agree on, so
	// that one stray ID gives no track a sector more.
	size_t highest = agreed_sectors(d, d.sectors_outside);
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

uint64_t
hfe_take_missing(const HfeDisk &d)
{
	uint64_t n = d.missing_met - d.missing_taken;
	d.missing_taken = d.missing_met;
	return n;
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

/*
 * HFE tracks as a kind: decoded, the floppy's bytes are tried again as a
 * disk image; a file of the volume in them is read as far as its
 * sectors can be.
 */

extern const Kind hfe_kind;

namespace {

struct HfeImage : Volume {
	HfeDisk disk;
	~HfeImage() override;
};

HfeImage::~HfeImage() = default;

bool
bid(const unsigned char *head, size_t n, int64_t)
{
	return hfe_probe(head, n);
}

std::shared_ptr<Volume>
open_tracks(const Source &bytes, const SourceHead &, const char **why,
    const char **note)
{
	auto image = std::make_shared<HfeImage>();
	image->kind = &hfe_kind;
	if (!hfe_open(image->disk, bytes)) {
		*why = "no floppy in its HFE tracks";
		return nullptr;
	}
	if (image->disk.sectors_outside)
		*note = "damaged: a sector outside the tracks' geometry, passed "
		    "over";
	image->bytes = hfe_source(image->disk);
	image->runs_from = hfe_file_source(image->disk);
	image->tracks = true;
	return image;
}

uint64_t
take_missing(Volume &volume)
{
	return hfe_take_missing(static_cast<HfeImage &>(volume).disk);
}

}  // namespace

const Kind hfe_kind = {
	.word = "disk image",
	.names = image_names,
	.bid = bid,
	.open_bytes = open_tracks,
	.take_missing = take_missing,
};
