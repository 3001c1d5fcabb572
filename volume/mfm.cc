/*
 * MFM: the data bytes of cells, the marks, the CRC.
 */
#include "volume/mfm.h"

#include <memory>

namespace {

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

}  // namespace

// The CRC of A1 A1 A1, the mark and the bytes after it, which include
// the stored CRC: 0 when it fits.
bool
crc_fits(const unsigned char *marked, size_t n)
{
	static const unsigned char sync[] = {0xA1, 0xA1, 0xA1};
	return crc_ccitt(crc_ccitt(0xFFFF, sync, 3), marked, n) == 0;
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

// How many cells into an A1's 16 the window v starts.
unsigned
sync_phase(unsigned v)
{
	unsigned k = 0;
	while (k < 15 && ((sync_cells >> k | sync_cells << (16 - k)) & 0xFFFF) != v)
		k++;
	return k;
}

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

