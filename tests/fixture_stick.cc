/*
 * The fixture writer's sticks, partition tables and HFE files.
 */
#include "tests/fixture_stick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// Builds stick files, partition tables and HFE files in memory or on disk. For HFE, floppy_track
// cuts an image into sectors, mfm_track encodes them through Cells and packs the result into a
// side's bytes, and hfe_file interleaves the sides and fills in the track table; hfe_changed lets
// its caller alter the sectors between the first two steps. For GPT, put_gpt writes the protective
// MBR, the entries and one or two headers. A header's CRC is set last because it covers the other
// fields, so reseal_gpt_header has to run again after a change to one.
constexpr size_t sector = 512;

void
put_quad(Bytes &b, size_t at, uint64_t value)
{
	put_long(b, at, static_cast<uint32_t>(value));
	put_long(b, at + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t
crc32(const unsigned char *bytes, size_t n)
{
	static uint32_t table[256];
	// Builds the table on the first call. Entry 1 is tested because entry 0 is 0 even in a
	// finished table.
	if (table[1] == 0)
		for (uint32_t i = 0; i < 256; i++) {
			uint32_t c = i;
			for (int k = 0; k < 8; k++)
				c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			table[i] = c;
		}
	uint32_t crc = 0xFFFFFFFF;
	for (size_t i = 0; i < n; i++)
		crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
	return crc ^ 0xFFFFFFFF;
}

// Writes a GPT header at sector lba for entries at entries_lba.
void
put_gpt_header(Bytes &disk, uint64_t lba, uint64_t other, uint64_t first,
    uint64_t last, uint64_t entries_lba, uint32_t entries, uint32_t crc)
{
	size_t h = lba * sector;
	// Clears the sector, so that what is not set below reads as zero.
	std::fill(disk.begin() + static_cast<long>(h),
	    disk.begin() + static_cast<long>(h + sector), 0);
	std::memcpy(&disk[h], "EFI PART", 8);
	put_long(disk, h + 8, 0x00010000);
	put_long(disk, h + 12, 92);
	put_quad(disk, h + 24, lba);
	put_quad(disk, h + 32, other);
	put_quad(disk, h + 40, first);
	put_quad(disk, h + 48, last);
	for (size_t i = 0; i < 16; i++)
		disk[h + 56 + i] = static_cast<unsigned char>(0x40 + i);
	put_quad(disk, h + 72, entries_lba);
	put_long(disk, h + 80, entries);
	put_long(disk, h + 84, 128);
	put_long(disk, h + 88, crc);
	reseal_gpt_header(disk, lba);
}

// The encoder's cells, one a byte, and the last data bit written, on
// which the next clock depends.
struct Cells {
	std::vector<uint8_t> cells;
	int last = 0;

	void
	byte(uint8_t b, size_t times = 1)
	{
		for (size_t t = 0; t < times; t++)
			for (int k = 7; k >= 0; k--) {
				int d = b >> k & 1;
				// The clock cell is 1 only between two 0 bits. Following a 0 bit, the byte 0x4E
				// becomes the cells 0x9254.
				cells.push_back(!last && !d);
				cells.push_back(static_cast<uint8_t>(d));
				last = d;
			}
	}

	// A mark with a missing clock, as its cells.
	void
	raw(uint16_t word)
	{
		// Goes round the clock rule: 0x4489 is the byte A1 with one clock left out, which byte()
		// never yields for it, so a reader can find the byte boundaries by it. The word's lowest
		// bit is its last data bit.
		for (int k = 15; k >= 0; k--)
			cells.push_back(word >> k & 1);
		last = word & 1;
	}

	// Bytes after three A1 marks, with their CRC, spoilt when bad.
	void
	marked(const Bytes &bytes, bool bad)
	{
		for (int i = 0; i < 3; i++)
			raw(0x4489);
		// The CRC covers the three marks too, although they are written as raw cells. It uses the
		// polynomial 0x1021, high bit first, and is stored high byte first.
		uint16_t crc = 0xFFFF;
		Bytes all = {0xA1, 0xA1, 0xA1};
		all.insert(all.end(), bytes.begin(), bytes.end());
		for (unsigned char b : all) {
			crc = static_cast<uint16_t>(crc ^ b << 8);
			for (int k = 0; k < 8; k++)
				crc = static_cast<uint16_t>(crc & 0x8000 ?
				    crc << 1 ^ 0x1021 : crc << 1);
		}
		if (bad)
			crc ^= 0x0001;
		for (unsigned char b : bytes)
			byte(b);
		byte(static_cast<uint8_t>(crc >> 8));
		byte(static_cast<uint8_t>(crc));
	}
};

// Cells as HFE keeps them, eight a byte, the first in the lowest bit.
void
pack(const std::vector<uint8_t> &cells, size_t from, size_t to, Bytes &out)
{
	// from need not be a multiple of 8, which v3_stream relies on after a skip. If the cells end
	// within a byte, its upper bits stay 0.
	for (size_t i = from; i < to; i += 8) {
		uint8_t b = 0;
		for (size_t k = 0; k < 8 && i + k < to; k++)
			b = static_cast<uint8_t>(b | cells[i + k] << k);
		out.push_back(b);
	}
}

uint8_t
reversed(uint8_t b)
{
	uint8_t r = 0;
	for (int k = 0; k < 8; k++)
		r = static_cast<uint8_t>(r | (b >> k & 1) << (7 - k));
	return r;
}

// A v1 side's bytes as a v3 stream: the opcodes of the first gap put in
// after its first 64 cells, the last of them a skip, then the skips.
Bytes
v3_stream(const Bytes &side, const std::vector<V3Skip> &skips)
{
	std::vector<uint8_t> cells;
	for (unsigned char b : side)
		for (int k = 0; k < 8; k++)
			cells.push_back(b >> k & 1);
	Bytes out;
	pack(cells, 0, 64, out);
	// Reversed to match the cell bytes around them, which hold their first cell in the lowest bit.
	const unsigned char opcodes[] = {reversed(0xF1), reversed(0xF2), 0x40,
	    reversed(0xF0), reversed(0xF4)};
	out.insert(out.end(), std::begin(opcodes), std::end(opcodes));
	std::vector<V3Skip> all = {{64, 3}};
	all.insert(all.end(), skips.begin(), skips.end());
	size_t at = 64;  // the next cell of the side to be put in
	for (const V3Skip &s : all) {
		// Whole bytes must lie between the end of one skip and the start of the next, or pack
		// would pad a byte in mid-stream. As the first skip ends at cell 69, the caller's first
		// can start at 69, 77 and so on.
		if (s.cell < at || (s.cell - at) % 8 != 0 || s.count < 1 ||
		    s.count > 7 || s.cell + 8 - static_cast<size_t>(s.count) >
		    cells.size())
			throw std::runtime_error("a skip at cell " +
			    std::to_string(s.cell) + " starts no byte of the "
			    "stream");
		pack(cells, at, s.cell, out);
		out.push_back(reversed(0xF3));
		out.push_back(reversed(static_cast<uint8_t>(s.count)));
		// The lowest count bits are filler, set to 1, and the side's next cells fill the rest.
		// With count 3 at cell 64, cells 64 to 68 take bits 3 to 7 and at moves on to 69.
		uint8_t part = static_cast<uint8_t>((1u << s.count) - 1);
		for (size_t k = 0; k < 8 - static_cast<size_t>(s.count); k++)
			part = static_cast<uint8_t>(part | cells[s.cell + k] <<
			    (static_cast<size_t>(s.count) + k));
		out.push_back(part);
		at = s.cell + 8 - static_cast<size_t>(s.count);
	}
	pack(cells, at, cells.size(), out);
	return out;
}

uint16_t
word_at(const Bytes &b, size_t at)
{
	return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

}  // namespace

void
write_banked_stick(const std::string &path,
    const std::vector<StickBank> &banks, int64_t stride, int64_t size)
{
	int64_t end = 0;
	for (const StickBank &b : banks)
		end = std::max(end, (b.number + 1) * stride);
	if (size == 0)
		size = end;
	FILE *f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
		throw std::runtime_error("cannot write " + path);
	bool ok = true;
	for (const StickBank &b : banks) {
		int64_t at = b.number * stride;
		size_t n = static_cast<size_t>(std::min<int64_t>(
		    static_cast<int64_t>(b.bytes.size()), size - at));
		if (at >= size || n == 0)
			continue;
		// Holes where the stick is zeros: only the blocks of the banks
		// that hold something are written.
		for (size_t from = 0; ok && from < n; from += 4096) {
			size_t length = std::min<size_t>(4096, n - from);
			const unsigned char *block = b.bytes.data() + from;
			if (std::all_of(block, block + length,
			    [](unsigned char c) { return c == 0; }))
				continue;
			ok = std::fseek(f, static_cast<long>(at) +
			    static_cast<long>(from), SEEK_SET) == 0 &&
			    std::fwrite(block, 1, length, f) == length;
		}
	}
	// fclose writes out what is still buffered, so its result counts as much as that of fwrite.
	if (std::fclose(f) != 0 || !ok)
		throw std::runtime_error("cannot write " + path);
	// Zero blocks at the end were skipped above, so this is what gives the file its full length.
	std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

void
put_mbr_entry(Bytes &disk, uint64_t lba, int slot, uint8_t type,
    uint32_t first, uint32_t count)
{
	// The table starts at byte 446 of the sector, with 16 bytes a slot. lba is other than 0 for
	// the records inside an extended partition.
	size_t e = lba * sector + 446 + 16 * static_cast<size_t>(slot);
	const unsigned char chs[] = {0xFE, 0xFF, 0xFF};
	disk[e] = 0;
	std::memcpy(&disk[e + 1], chs, 3);
	disk[e + 4] = type;
	std::memcpy(&disk[e + 5], chs, 3);
	put_long(disk, e + 8, first);
	put_long(disk, e + 12, count);
	disk[lba * sector + 510] = 0x55;
	disk[lba * sector + 511] = 0xAA;
}

void
put_extended(Bytes &disk, int slot, uint32_t first, uint32_t count,
    const std::vector<TablePartition> &logical, uint8_t type)
{
	put_mbr_entry(disk, 0, slot, type, first, count);
	for (size_t i = 0; i < logical.size(); i++) {
		// A logical partition's record is the sector right before it.
		uint32_t record = logical[i].first - 1;
		if (i == 0 && record != first)
			throw std::runtime_error("the first record starts the "
			    "extended partition");
		put_mbr_entry(disk, record, 0, logical[i].type, 1,
		    logical[i].count);
		// Slot 0 counts from the record itself, hence its 1, but slot 1 counts from the start of
		// the extended partition. With first 100 and the next partition at 301, the next record is
		// at 300 and the link holds 200. The count includes that record, hence one more.
		if (i + 1 < logical.size())
			put_mbr_entry(disk, record, 1, 0x05,
			    logical[i + 1].first - 1 - first,
			    logical[i + 1].count + 1);
	}
}

GptPartition
gpt_partition(uint64_t first, uint64_t last, unsigned char tag)
{
	GptPartition p{first, last, {}};
	// A type of all zeros means an unused entry; the last byte keeps this one in use even with a
	// tag of 0.
	p.type[0] = tag;
	p.type[15] = 0xA5;
	return p;
}

void
put_gpt(Bytes &disk, const std::vector<GptPartition> &partitions,
    uint32_t entries, bool backup)
{
	uint64_t sectors = disk.size() / sector;
	uint64_t last = sectors - 1;
	put_mbr_entry(disk, 0, 0, 0xEE, 1, static_cast<uint32_t>(
	    std::min<uint64_t>(last, 0xFFFFFFFF)));
	// entries must be no less than the number of partitions, as the loop writes into a table of
	// this size.
	Bytes table(size_t{entries} * 128);
	for (size_t i = 0; i < partitions.size(); i++) {
		size_t e = i * 128;
		std::memcpy(&table[e], partitions[i].type, 16);
		for (size_t k = 0; k < 16; k++)
			table[e + 16 + k] = static_cast<unsigned char>(i + k + 1);
		put_quad(table, e + 32, partitions[i].first);
		put_quad(table, e + 40, partitions[i].last);
		const char name[] = "FLOPPY";
		for (size_t k = 0; name[k] != '\0'; k++)
			table[e + 56 + 2 * k] = static_cast<unsigned char>(name[k]);
	}
	uint32_t crc = crc32(table.data(), table.size());
	uint64_t table_sectors = (table.size() + sector - 1) / sector;
	// Sector 0 is the MBR and sector 1 the header; the backup table and header take the end of the
	// disk. 128 entries fill 32 sectors, so 34 is the first usable sector and last - 33 the last.
	uint64_t first_usable = 2 + table_sectors;
	uint64_t last_usable = last - table_sectors - 1;
	put_bytes(disk, 2 * sector, table);
	put_gpt_header(disk, 1, last, first_usable, last_usable, 2, entries,
	    crc);
	if (!backup)
		return;
	put_bytes(disk, (last - table_sectors) * sector, table);
	put_gpt_header(disk, last, 1, first_usable, last_usable,
	    last - table_sectors, entries, crc);
}

void
reseal_gpt_header(Bytes &disk, uint64_t lba)
{
	size_t h = lba * sector;
	// The CRC is defined with its own field at zero, over the 92 bytes the header gives as its
	// length.
	put_long(disk, h + 16, 0);
	put_long(disk, h + 16, crc32(&disk[h], 92));
}

void
put_bytes(Bytes &disk, size_t at, const Bytes &bytes)
{
	if (at + bytes.size() > disk.size())
		throw std::runtime_error("bytes beyond the disk");
	std::copy(bytes.begin(), bytes.end(), disk.begin() +
	    static_cast<long>(at));
}

FloppyShape
shape_720k()
{
	return {80, 2, 9, 250};
}

FloppyShape
shape_1440k()
{
	return {80, 2, 18, 500};
}

std::vector<MfmSector>
floppy_track(const Bytes &image, const FloppyShape &shape, int c, int h)
{
	std::vector<MfmSector> track;
	for (int r = 1; r <= shape.sectors; r++) {
		// Sectors number from 1, so cylinder 1, head 0, sector 1 of the 1.44 MB shape is sector 36
		// of the image.
		size_t at = ((static_cast<size_t>(c) * shape.heads + h) *
		    shape.sectors + r - 1) * sector;
		MfmSector s{static_cast<uint8_t>(c), static_cast<uint8_t>(h),
		    static_cast<uint8_t>(r), 2, Bytes(sector), 0xFB, false,
		    false};
		// Sectors that the image does not reach stay zero, so a short image still gives full
		// tracks.
		if (at + sector <= image.size())
			std::copy(image.begin() + static_cast<long>(at),
			    image.begin() + static_cast<long>(at + sector),
			    s.data.begin());
		track.push_back(s);
	}
	return track;
}

Bytes
mfm_track(const std::vector<MfmSector> &sectors, const FloppyShape &shape)
{
	// One turn at 300 rpm: a fifth of a second, two cells a bit.
	size_t cell_count = size_t{shape.bit_rate} * 1000 * 2 / 5;
	size_t gap3 = 84;
	// In bytes: 146 before the first sector and 574 for each without its gap. At 500 kbit/s a
	// track has 12500: 18 sectors need 11990 and keep the wide gap, while 19 would need 12648 and
	// get the narrow one, for 11508. This assumes 512-byte sectors; the check on the finished
	// cells catches larger ones.
	size_t needed = 146 + sectors.size() * (574 + gap3);
	if (needed * 16 > cell_count && !sectors.empty())
		gap3 = 24;
	Cells t;
	t.byte(0x4E, 80);
	t.byte(0x00, 12);
	for (int i = 0; i < 3; i++)
		t.raw(0x5224);
	t.byte(0xFC);
	t.byte(0x4E, 50);
	for (const MfmSector &s : sectors) {
		t.byte(0x00, 12);
		t.marked({0xFE, s.c, s.h, s.r, s.n}, s.bad_id_crc);
		t.byte(0x4E, 22);
		t.byte(0x00, 12);
		Bytes data = {s.mark};
		data.insert(data.end(), s.data.begin(), s.data.end());
		t.marked(data, s.bad_data_crc);
		t.byte(0x4E, gap3);
	}
	if (t.cells.size() > cell_count)
		throw std::runtime_error("the sectors do not fit on the track");
	while (t.cells.size() < cell_count)
		t.byte(0x4E);
	t.cells.resize(cell_count);
	Bytes side;
	pack(t.cells, 0, t.cells.size(), side);
	return side;
}

size_t
hfe_table_entry(int c)
{
	return sector + 4 * static_cast<size_t>(c);
}

Bytes
hfe_file(const std::vector<Bytes> &sides, const FloppyShape &shape, bool v3,
    const std::map<size_t, std::vector<V3Skip>> &skips)
{
	// The header and the track table, a sector each. Track data follows in blocks of 512 bytes, so
	// each track starts on a sector boundary, as the table requires.
	Bytes file(2 * sector, 0xFF);
	std::memcpy(&file[0], v3 ? "HXCHFEV3" : "HXCPICFE", 8);
	file[8] = 0;
	file[9] = static_cast<unsigned char>(shape.cylinders);
	file[10] = static_cast<unsigned char>(shape.heads);
	file[11] = 0;  // IBM MFM
	put_word(file, 12, shape.bit_rate);
	put_word(file, 14, 300);
	file[16] = shape.bit_rate >= 500 ? 0x01 : 0x00;  // IBM PC, HD or DD
	file[17] = 0x01;
	put_word(file, 18, 1);
	file[23] = 0x00;
	file[25] = 0x00;
	for (int c = 0; c < shape.cylinders; c++) {
		Bytes side[2];
		for (int h = 0; h < shape.heads; h++) {
			size_t n = static_cast<size_t>(c * shape.heads + h);
			side[h] = sides.at(n);
			if (v3) {
				auto given = skips.find(n);
				side[h] = v3_stream(side[h], given == skips.end() ?
				    std::vector<V3Skip>{} : given->second);
			}
		}
		// The table has one length for both sides, but skips or a missing second head can make
		// them differ, so the shorter is filled with zeros.
		size_t length = std::max(side[0].size(), side[1].size());
		side[0].resize(length, 0);
		side[1].resize(length, 0);
		put_word(file, hfe_table_entry(c),
		    static_cast<uint16_t>(file.size() / sector));
		put_word(file, hfe_table_entry(c) + 2,
		    static_cast<uint16_t>(2 * length));
		// Blocks alternate, 256 bytes of side 0 and 256 of side 1. A 1.44 MB side of 25000 v1
		// bytes is entered as 50000, and takes 98 block pairs, 50176 bytes, with the last padded.
		for (size_t at = 0; at < length; at += 256)
			for (int h = 0; h < 2; h++) {
				Bytes half(256, 0);
				size_t n = std::min<size_t>(256, length - at);
				std::copy(side[h].begin() + static_cast<long>(at),
				    side[h].begin() + static_cast<long>(at + n),
				    half.begin());
				file.insert(file.end(), half.begin(), half.end());
			}
	}
	return file;
}

void
swap_hfe_tracks(Bytes &file, int a, int b)
{
	size_t ea = hfe_table_entry(a), eb = hfe_table_entry(b);
	size_t at_a = size_t{word_at(file, ea)} * sector;
	size_t at_b = size_t{word_at(file, eb)} * sector;
	size_t length = word_at(file, ea + 2);
	size_t blocks = (length / 2 + 255) / 256 * sector;
	// a's data must stand before b's without overlap, and the lengths must be equal, or the
	// exchange would reach into other data.
	if (length != word_at(file, eb + 2) || at_a + blocks > at_b ||
	    at_b + blocks > file.size())
		throw std::runtime_error("tracks that cannot be swapped");
	std::swap_ranges(file.begin() + static_cast<long>(at_a),
	    file.begin() + static_cast<long>(at_a + blocks),
	    file.begin() + static_cast<long>(at_b));
	// The entries move along with the data, so each cylinder still reads the same; only the order
	// in the file changes.
	for (size_t k = 0; k < 4; k++)
		std::swap(file[ea + k], file[eb + k]);
}

Bytes
hfe_from_image(const Bytes &image, const FloppyShape &shape, bool v3)
{
	std::vector<Bytes> sides;
	for (int c = 0; c < shape.cylinders; c++)
		for (int h = 0; h < shape.heads; h++)
			sides.push_back(mfm_track(floppy_track(image, shape, c, h),
			    shape));
	return hfe_file(sides, shape, v3);
}

// The sides of a 1.44 MB image's tracks, each as change leaves it.
template <typename Change>
static Bytes
hfe_changed(const Bytes &image, Change change)
{
	FloppyShape shape = shape_1440k();
	std::vector<Bytes> sides;
	for (int c = 0; c < shape.cylinders; c++)
		for (int h = 0; h < shape.heads; h++) {
			std::vector<MfmSector> track = floppy_track(image, shape,
			    c, h);
			// Runs before the encoding, so that gaps and CRCs are made for the sectors as change
			// leaves them.
			change(c, h, track);
			sides.push_back(mfm_track(track, shape));
		}
	return hfe_file(sides, shape);
}

Bytes
hfe_with_bad_lba(const Bytes &image, size_t lba)
{
	FloppyShape shape = shape_1440k();
	int per_cylinder = shape.heads * shape.sectors;
	return hfe_changed(image, [&](int c, int h,
	    std::vector<MfmSector> &track) {
		// Counts as floppy_track does: lba 19 is cylinder 0, head 1, sector 2. An lba beyond the
		// disk spoils nothing.
		for (MfmSector &sector : track)
			if (static_cast<size_t>(c * per_cylinder +
			    h * shape.sectors + sector.r - 1) == lba)
				sector.bad_data_crc = true;
	});
}

Bytes
hfe_with_stray_sector(const Bytes &image)
{
	return hfe_changed(image, [](int c, int h,
	    std::vector<MfmSector> &track) {
		if (c == 0 && h == 0) {
			// A copy of sector 18 under a number the format does not have. The 19 sectors still
			// fit, because mfm_track narrows the gaps.
			track.push_back(track.back());
			track.back().r = 19;
		}
	});
}
