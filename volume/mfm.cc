/*
 * MFM: the CRC that closes an ID or a sector.
 */
#include "volume/mfm.h"

#include <array>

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

}  // namespace

// The CRC of A1 A1 A1, the mark and the bytes after it, which include
// the stored CRC: 0 when it fits.
bool
crc_fits(const unsigned char *marked, size_t n)
{
	static const unsigned char sync[] = {0xA1, 0xA1, 0xA1};
	return crc_ccitt(crc_ccitt(0xFFFF, sync, 3), marked, n) == 0;
}

