/*
 * Little-endian fields of the bytes that files and volumes hold, read byte
 * by byte whatever the host's order.
 */
#pragma once

#include <cstdint>

inline uint16_t
get_word(const unsigned char *p)
{
	return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t
get_long(const unsigned char *p)
{
	return static_cast<uint32_t>(p[0]) |
	    static_cast<uint32_t>(p[1]) << 8 |
	    static_cast<uint32_t>(p[2]) << 16 |
	    static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t
get_quad(const unsigned char *p)
{
	return get_long(p) | static_cast<uint64_t>(get_long(p + 4)) << 32;
}

