/*
 * The FAT reader.
 *
 * Geometry comes from the BIOS parameter block of the boot sector; the
 * FAT's type from the number of clusters, as DOS decides it, and FAT32
 * where the FAT's 16-bit length and the root's entries are 0, as the
 * kernel decides it.  FAT32's root is a cluster chain like any directory.  Names are
 * the long names of the VFAT entries (UTF-16, written out as UTF-8) when
 * their chain is whole and its checksum fits the 8.3 entry behind it,
 * else the 8.3 names (code page 437, written out as UTF-8).  Each cluster
 * read as directory is claimed by that directory, so that directories
 * whose chains cross are read as far as the crossing, as fsck.fat cuts
 * them.
 */
#include "volume/fat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/cp437.h"
#include "common/pc_case.h"
#include "volume/kinds.h"
#include "volume/place.h"

namespace {

// The first read of an image takes this much: the boot sector, the FAT
// and the root directory of every floppy format.  A larger volume's are
// read as far as they go, up to head_limit in one more read.
constexpr size_t head_length = image_head_length;
constexpr int64_t head_limit = 65536;
constexpr uint32_t fat12_clusters = 4085;   // fewer: FAT12
constexpr uint32_t fat16_clusters = 65525;  // fewer: FAT16, else FAT32
constexpr int64_t entry_length = 32;
constexpr uint32_t directory_limit = 65536 * entry_length;  // as DOS has it
constexpr size_t long_name_entries = 20;  // 255 characters, 13 an entry

// Boot-sector fields.
constexpr size_t bytes_per_sector_field = 11;
constexpr size_t sectors_per_cluster_field = 13;
constexpr size_t reserved_sectors_field = 14;
constexpr size_t fat_count_field = 16;
constexpr size_t root_entries_field = 17;
constexpr size_t total_sectors_field = 19;
constexpr size_t sectors_per_fat_field = 22;
constexpr size_t total_sectors_32_field = 32;
constexpr size_t sectors_per_fat_32_field = 36;
constexpr size_t root_cluster_field = 44;

// Directory-entry fields.
constexpr size_t attribute_field = 11;
constexpr size_t case_field = 12;
constexpr size_t checksum_field = 13;
constexpr size_t cluster_high_field = 20;
constexpr size_t cluster_field = 26;
constexpr size_t size_field = 28;
constexpr unsigned char attribute_hidden = 0x02;
constexpr unsigned char attribute_system = 0x04;
constexpr unsigned char attribute_volume = 0x08;
constexpr unsigned char attribute_folder = 0x10;
constexpr unsigned char attribute_long_name = 0x0F;
constexpr unsigned char lower_base = 0x08, lower_extension = 0x10;
constexpr unsigned char entry_deleted = 0xE5, entry_end = 0x00;
constexpr unsigned char entry_kanji_e5 = 0x05;  // a first byte of 0xE5
constexpr unsigned char long_name_last = 0x40;
// Where the 13 UTF-16 characters of a long-name entry lie.
constexpr size_t long_name_places[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22,
    24, 28, 30};

// Reads the image at offset, from its head where that holds the bytes.
size_t
read_image(const FatVolume &v, int64_t offset, unsigned char *buffer,
    size_t length)
{
	if (offset >= 0 && static_cast<uint64_t>(offset) + length <=
	    v.head_length) {
		std::memcpy(buffer, v.head.get() + offset, length);
		return length;
	}
	return source_read(v.image, offset, buffer, length);
}

bool
power_of_two(uint32_t n)
{
	return n != 0 && (n & (n - 1)) == 0;
}

// The FAT entry of cluster c, a valid cluster: the next cluster of its
// chain, or a mark.  Every cluster up to last_cluster has its entry
// inside the FAT that was read, so the entry is read without asking.
uint32_t
fat_next(const FatVolume &v, uint32_t c)
{
	const unsigned char *fat = v.fat;
	if (v.bits == 32)
		return get_long(fat + 4 * size_t{c}) & 0x0FFFFFFF;
	if (v.bits == 16)
		return get_word(fat + 2 * size_t{c});
	uint32_t word = get_word(fat + c + c / 2);
	return c & 1 ? word >> 4 : word & 0xFFF;
}

bool
valid_cluster(const FatVolume &v, uint32_t c)
{
	return c >= 2 && c <= v.last_cluster;
}

// The runs of the image that the chain from first makes up, as far as
// length bytes, contiguous clusters joined.  The chain stops at its end,
// at a cluster outside the volume and at one it has already taken: a
// cluster is taken when its mark is this chain's number, so no chain
// needs the marks cleared.  With claims, the chain is a directory's, the
// one that starts at first, or the root where owner is 1: it stops at a
// cluster that another directory has claimed and claims the ones it takes.
// The mark of a chain about to be followed.
uint8_t
next_chain_mark(const FatVolume &v)
{
	if (v.marks.size() != size_t{v.last_cluster} + 1 || ++v.chains == 0) {
		v.marks.assign(size_t{v.last_cluster} + 1, 0);
		v.chains = 1;
	}
	return v.chains;
}

void
chain_runs(const FatVolume &v, uint32_t first, int64_t length,
    Extents &extents, uint32_t *claims = nullptr, uint32_t owner = 0)
{
	const uint8_t mark = next_chain_mark(v);
	uint8_t *marks = v.marks.data();
	for (uint32_t c = first; length > 0 && valid_cluster(v, c) &&
	    marks[c] != mark && (claims == nullptr || claims[c] == 0 ||
	    claims[c] == owner);) {
		marks[c] = mark;
		if (claims != nullptr)
			claims[c] = owner;
		int64_t at = v.data_at + static_cast<int64_t>(c - 2) *
		    v.cluster_size;
		int64_t n = std::min<int64_t>(v.cluster_size, length);
		length -= n;
		if (!extents.runs.empty() &&
		    extents.runs.back().at + extents.runs.back().length == at)
			extents.runs.back().length += n;
		else
			extents.runs.push_back({at, n});
		c = fat_next(v, c);
	}
}

// The runs of the directory that starts at cluster, a valid one: its
// chain as far as DOS lets a directory go, and only through clusters
// that no other directory of the volume has claimed before.
// FAT32's root claims its clusters as 1, a number no directory starts
// at, so that an entry naming the root's first cluster reads nothing.
// Claims for the file chain from first, as far as length bytes, the
// clusters that read_by gives to no other chain; false where it runs
// into one that another chain was given.  It stops there, having
// claimed the clusters before, so that over all files no cluster is
// walked more than once but where a chain runs into it.
bool
claim_chain(const FatVolume &v, std::vector<uint32_t> &read_by,
    uint32_t first, int64_t length)
{
	if (read_by.size() != size_t{v.last_cluster} + 1)
		read_by.assign(size_t{v.last_cluster} + 1, 0);
	const uint8_t mark = next_chain_mark(v);
	uint8_t *marks = v.marks.data();
	for (uint32_t c = first; length > 0 && valid_cluster(v, c) &&
	    marks[c] != mark; c = fat_next(v, c)) {
		if (read_by[c] != 0 && read_by[c] != first)
			return false;
		marks[c] = mark;
		read_by[c] = first;
		length -= v.cluster_size;
	}
	return true;
}

void
directory_runs(const FatVolume &v, uint32_t cluster, Extents &extents)
{
	if (v.claims.size() != size_t{v.last_cluster} + 1)
		v.claims.assign(size_t{v.last_cluster} + 1, 0);
	uint32_t first = cluster == 0 ? v.root_cluster : cluster;
	chain_runs(v, first, directory_limit, extents, v.claims.data(),
	    cluster == 0 ? 1 : cluster);
}

uint8_t
short_name_checksum(const unsigned char *entry)
{
	uint8_t sum = 0;
	for (int i = 0; i < 11; i++)
		sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) +
		    entry[i]);
	return sum;
}

void
put_utf8(std::string &text, uint32_t c)
{
	if (c < 0x80) {
		text += static_cast<char>(c);
	} else if (c < 0x800) {
		text += static_cast<char>(0xC0 | c >> 6);
		text += static_cast<char>(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		text += static_cast<char>(0xE0 | c >> 12);
		text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
		text += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		text += static_cast<char>(0xF0 | c >> 18);
		text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
		text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
		text += static_cast<char>(0x80 | (c & 0x3F));
	}
}

// The 8.3 name in UTF-8: name, "." and extension without their padding,
// a first byte of 0x05 read as 0xE5, bytes from 0x80 up in code page 437,
// and the lower-case flags honoured for every letter that has a case.
std::string
short_name(const unsigned char *entry)
{
	auto part = [entry](size_t from, size_t length, bool lower) {
		while (length > 0 && entry[from + length - 1] == ' ')
			length--;
		std::string text;
		for (size_t i = 0; i < length; i++) {
			unsigned char b = entry[from + i];
			if (from == 0 && i == 0 && b == entry_kanji_e5)
				b = entry_deleted;
			uint32_t c = b < 0x80 ? b : cp437_high[b - 0x80];
			put_utf8(text, lower ? lower_letter(c) : c);
		}
		return text;
	};
	std::string base = part(0, 8, entry[case_field] & lower_base);
	std::string extension = part(8, 3, entry[case_field] & lower_extension);
	return extension.empty() ? base : base + "." + extension;
}

// The characters of a long name, gathered from its entries, in UTF-8; a
// lone surrogate stands as U+FFFD.
std::string
long_name_text(const std::vector<uint16_t> &units)
{
	std::string text;
	for (size_t i = 0; i < units.size() && units[i] != 0; i++) {
		uint32_t c = units[i];
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() &&
		    units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
			c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
		} else if (c >= 0xD800 && c < 0xE000) {
			c = 0xFFFD;
		}
		put_utf8(text, c);
	}
	return text;
}

// A long name being gathered from the entries before an 8.3 entry, which
// stand in reverse order: the last part first, marked, down to part 1.
struct LongName {
	std::vector<uint16_t> units;
	int next = 0;  // the part number the next entry must have; 0: whole
	bool active = false;
	uint8_t checksum = 0;

	void
	take(const unsigned char *e)
	{
		int part = e[0] & 0x1F;
		if (e[0] & long_name_last) {
			active = part >= 1 &&
			    static_cast<size_t>(part) <= long_name_entries;
			units.assign(13 * static_cast<size_t>(part), 0xFFFF);
			checksum = e[checksum_field];
		} else if (!active || part != next ||
		    e[checksum_field] != checksum) {
			active = false;
		}
		if (!active)
			return;
		for (size_t k = 0; k < 13; k++)
			units[13 * static_cast<size_t>(part - 1) + k] =
			    get_word(e + long_name_places[k]);
		next = part - 1;
	}

	// The long name for the 8.3 entry e, or "" when the chain does not
	// belong to it.
	std::string
	finish(const unsigned char *e)
	{
		bool whole = active && next == 0 &&
		    short_name_checksum(e) == checksum;
		active = false;
		return whole ? long_name_text(units) : std::string();
	}
};

uint32_t
add_name(FatDirectory &d, const std::string &name)
{
	uint32_t at = static_cast<uint32_t>(d.names.size());
	d.names.insert(d.names.end(), name.begin(), name.end());
	d.names.push_back('\0');
	return at;
}

// Adds the entry e, named by its long name where it has one; its 8.3 name
// is kept beside it.
void
add_entry(FatDirectory &d, const std::string &long_name,
    const std::string &short_text, const unsigned char *e, bool fat32)
{
	FatEntry entry;
	entry.name = add_name(d, long_name.empty() ? short_text : long_name);
	entry.short_name = long_name.empty() ? entry.name :
	    add_name(d, short_text);
	entry.folder = e[attribute_field] & attribute_folder;
	entry.cluster = get_word(e + cluster_field);
	if (fat32)
		entry.cluster |= uint32_t{get_word(e + cluster_high_field)} << 16;
	entry.size = get_long(e + size_field);
	(entry.folder ? d.folders : d.files).push_back(entry);
}

void
parse_directory(const unsigned char *bytes, size_t length, FatDirectory &d,
    bool fat32)
{
	LongName long_name;
	for (size_t at = 0; at + entry_length <= length; at += entry_length) {
		const unsigned char *e = bytes + at;
		unsigned char attributes = e[attribute_field];
		if (e[0] == entry_end)
			break;
		if (e[0] == entry_deleted) {
			long_name.active = false;
			continue;
		}
		if ((attributes & 0x3F) == attribute_long_name) {
			long_name.take(e);
			continue;
		}
		std::string name = long_name.finish(e);
		if (attributes & (attribute_volume | attribute_hidden |
		    attribute_system))
			continue;
		std::string short_text = short_name(e);
		if (short_text == "." || short_text == ".." || short_text.empty())
			continue;
		add_entry(d, name, short_text, e, fat32);
	}
	const char *names = d.names.data();
	auto by_name = [names](const FatEntry &a, const FatEntry &b) {
		return std::strcmp(names + a.name, names + b.name) < 0;
	};
	std::sort(d.files.begin(), d.files.end(), by_name);
	std::sort(d.folders.begin(), d.folders.end(), by_name);
}

// The BIOS parameter block, as far as the reader uses it.
struct Geometry {
	uint32_t sector, per_cluster, root_entries, root_cluster;
	uint64_t fat_at, fat_length, root_at, data_at;  // sectors
	uint64_t total, clusters;
	int bits;
};

// Reads the geometry of a boot sector; false when it is no FAT volume.
// A FAT12 or FAT16 root that does not fill whole sectors passes here.
bool
read_geometry(const unsigned char *boot, Geometry &g)
{
	g.sector = get_word(boot + bytes_per_sector_field);
	g.per_cluster = boot[sectors_per_cluster_field];
	uint32_t reserved = get_word(boot + reserved_sectors_field);
	uint32_t fats = boot[fat_count_field];
	g.root_entries = get_word(boot + root_entries_field);
	g.total = get_word(boot + total_sectors_field);
	if (g.total == 0)
		g.total = get_long(boot + total_sectors_32_field);
	g.fat_length = get_word(boot + sectors_per_fat_field);
	bool fat32 = g.fat_length == 0 && g.root_entries == 0;
	if (fat32)
		g.fat_length = get_long(boot + sectors_per_fat_32_field);
	g.root_cluster = fat32 ? get_long(boot + root_cluster_field) : 0;
	if (!power_of_two(g.sector) || g.sector < 512 || g.sector > 4096 ||
	    !power_of_two(g.per_cluster) || reserved == 0 || fats == 0 ||
	    (g.root_entries == 0 && !fat32) || g.fat_length == 0)
		return false;
	uint64_t root_sectors = (uint64_t{g.root_entries} * entry_length +
	    g.sector - 1) / g.sector;
	g.fat_at = reserved;
	g.root_at = reserved + uint64_t{fats} * g.fat_length;
	g.data_at = g.root_at + root_sectors;
	if (g.total <= g.data_at)
		return false;
	g.clusters = (g.total - g.data_at) / g.per_cluster;
	if (g.clusters == 0 || (!fat32 && g.clusters >= fat16_clusters) ||
	    g.clusters > 0x0FFFFFF5)
		return false;
	g.bits = fat32 ? 32 : g.clusters >= fat12_clusters ? 16 : 12;
	return !fat32 || (g.root_cluster >= 2 && g.root_cluster <=
	    g.clusters + 1);
}

}  // namespace

int64_t
fat_boot_sector_volume(const unsigned char *boot)
{
	Geometry g;
	if (!read_geometry(boot, g) ||
	    uint64_t{g.root_entries} * entry_length % g.sector != 0)
		return 0;
	return static_cast<int64_t>(g.total * g.sector);
}

bool
fat_open(FatVolume &v, const Source &image, const char **why,
    const SourceHead &read)
{
	if (why != nullptr)
		*why = "no FAT12 or FAT16 volume";
	v.image = image;
	int64_t image_size = image.size;
	v.fat = nullptr;
	v.fat_length = 0;
	v.fat_bytes.clear();
	v.marks.clear();
	v.claims.clear();
	v.directory_bytes = 0;
	// Room for the head as read; it is made longer below only where the
	// root directory ends past it.
	v.head.reset(new unsigned char[head_length]);
	if (read.bytes != nullptr) {
		v.head_length = std::min(read.length, head_length);
		std::memcpy(v.head.get(), read.bytes, v.head_length);
	} else {
		v.head_length = source_read(image, 0, v.head.get(),
		    head_length);
	}
	Geometry g;
	if (v.head_length < boot_sector_length ||
	    !read_geometry(v.head.get(), g))
		return false;
	uint32_t sector = g.sector;
	// The FAT rules would round such a root up to whole sectors, mtools
	// rounds it down, and fsck.fat and the kernel refuse it: it is read
	// by no rule that everyone agrees on.
	if (uint64_t{g.root_entries} * entry_length % sector != 0) {
		if (why != nullptr)
			*why = "its root directory does not fill whole sectors";
		return false;
	}
	v.bits = g.bits;
	v.root_cluster = g.root_cluster;
	v.cluster_size = sector * g.per_cluster;
	v.root_at = static_cast<int64_t>(g.root_at * sector);
	v.root_entries = g.root_entries;
	v.data_at = static_cast<int64_t>(g.data_at * sector);
	int64_t fat_at = static_cast<int64_t>(g.fat_at * sector);
	int64_t fat_length = static_cast<int64_t>(g.fat_length * sector);
	int64_t root_end = v.root_at + static_cast<int64_t>(g.root_entries) *
	    entry_length;
	if (image_size >= 0 && (fat_at + fat_length > image_size ||
	    root_end > image_size))
		return false;
	// The head of the image, through the root directory, in one read;
	// an image whose root directory it cuts short is none.
	if (root_end <= static_cast<int64_t>(v.head_length)) {
		v.head_length = static_cast<size_t>(root_end);
	} else if (root_end <= head_limit) {
		size_t had = v.head_length;
		size_t rest = static_cast<size_t>(root_end) - had;
		std::unique_ptr<unsigned char[]> longer(
		    new unsigned char[static_cast<size_t>(root_end)]);
		std::memcpy(longer.get(), v.head.get(), had);
		v.head = std::move(longer);
		if (source_read(image, static_cast<int64_t>(had),
		    v.head.get() + had, rest) != rest)
			return false;
		v.head_length = static_cast<size_t>(root_end);
	} else {
		unsigned char last;
		if (source_read(image, root_end - 1, &last, 1) != 1)
			return false;
	}
	// The FAT need hold no more than the entries of the clusters.
	uint64_t entries = g.clusters + 2;
	int64_t used = static_cast<int64_t>(v.bits == 12 ?
	    (entries * 3 + 1) / 2 : entries * static_cast<uint64_t>(v.bits / 8));
	v.fat_length = static_cast<size_t>(std::min(used, fat_length));
	if (static_cast<uint64_t>(fat_at) + v.fat_length <= v.head_length) {
		v.fat = v.head.get() + fat_at;
	} else {
		v.fat_bytes.resize(v.fat_length);
		if (source_read(image, fat_at, v.fat_bytes.data(),
		    v.fat_length) != v.fat_length)
			return false;
		v.fat = v.fat_bytes.data();
	}
	uint64_t named = v.bits == 12 ? v.fat_length * 2 / 3 :
	    v.fat_length / static_cast<size_t>(v.bits / 8);
	if (named < 3)
		return false;
	v.last_cluster = static_cast<uint32_t>(std::min(g.clusters + 1,
	    named - 1));
	return v.root_cluster <= v.last_cluster;
}

void
fat_read_directory(const FatVolume &v, uint32_t cluster, FatDirectory &d)
{
	d.names.clear();
	d.files.clear();
	d.folders.clear();
	int64_t root_length = static_cast<int64_t>(v.root_entries) *
	    entry_length;
	if (cluster == 0 && v.bits != 32 && v.root_at + root_length <=
	    static_cast<int64_t>(v.head_length)) {
		v.directory_bytes += static_cast<uint64_t>(root_length);
		parse_directory(v.head.get() + v.root_at,
		    static_cast<size_t>(root_length), d, false);
		return;
	}
	Extents extents{v.image, {}};
	if (cluster == 0 && v.bits != 32)
		extents.runs.push_back({v.root_at, root_length});
	else if (cluster == 0 || valid_cluster(v, cluster))
		directory_runs(v, cluster, extents);
	size_t length = 0;
	for (const Extent &run : extents.runs)
		length += static_cast<size_t>(run.length);
	std::vector<unsigned char> bytes(length);
	size_t got = 0;
	for (const Extent &run : extents.runs) {
		size_t n = read_image(v, run.at, bytes.data() + got,
		    static_cast<size_t>(run.length));
		got += n;
		if (n < static_cast<size_t>(run.length))
			break;
	}
	v.directory_bytes += got;
	parse_directory(bytes.data(), got, d, v.bits == 32);
}

const char *
fat_name(const FatDirectory &d, const FatEntry &entry)
{
	return d.names.data() + entry.name;
}

bool
fat_entry_named(const FatDirectory &d, const FatEntry &entry,
    const char *name)
{
	return same_name(d.names.data() + entry.name, name) ||
	    (entry.short_name != entry.name &&
	    same_name(d.names.data() + entry.short_name, name));
}

void
fat_extents(const FatVolume &v, const FatEntry &entry, Extents &extents)
{
	extents.container = v.image;
	extents.runs.clear();
	chain_runs(v, entry.cluster, entry.size, extents);
}

/*
 * FAT volumes as a kind: a place is a directory, known by its first
 * cluster.
 */

namespace {

struct FatImage : Volume {
	FatVolume fat{};
	// For each cluster, the first cluster of the file it was claimed
	// for, or 0.
	std::vector<uint32_t> read_by;
	~FatImage() override;
};

FatImage::~FatImage() = default;

// What a place in a FAT volume read of its directory: all of its
// entries, and its files when they are wanted.
struct FatListing : Listing {
	FatDirectory directory;
	std::vector<FatEntry> files;
	~FatListing() override;
};

FatListing::~FatListing() = default;

const FatImage &
image_of(const Place &place)
{
	return static_cast<const FatImage &>(*place.volume);
}

FatListing &
listing_of(const Place &place)
{
	return static_cast<FatListing &>(*place.listing);
}

std::shared_ptr<Volume>
open_bytes(const Source &bytes, const SourceHead &head, const char **why,
    const char **)
{
	auto image = std::make_shared<FatImage>();
	image->kind = &fat_kind;
	image->bytes = bytes;
	if (!fat_open(image->fat, bytes, why, head))
		return nullptr;
	return image;
}

bool
bid(const unsigned char *, size_t, int64_t)
{
	return true;
}

// The identity of an image's directory: the image in memory, and the
// directory's cluster.
FolderId
directory_id(const Place &place, uint64_t cluster)
{
	return {reinterpret_cast<uintptr_t>(place.volume.get()), cluster + 1};
}

// The identity of an entry of a directory as a folder; an image inside
// this one is no directory of it, and is known by its first cluster too.
FolderId
entry_id(const Place &place, const FatEntry &e)
{
	FolderId id = directory_id(place, e.cluster);
	if (!e.folder)
		id.node += uint64_t{1} << 32;
	return id;
}

bool
list(Place &place, const Opening &opening, PlaceTrouble &)
{
	auto listing = std::make_unique<FatListing>();
	FatDirectory &d = listing->directory;
	place.id = directory_id(place, place.key);
	fat_read_directory(image_of(place).fat,
	    static_cast<uint32_t>(place.key), d);
	if (opening.want_files)
		listing->files = d.files;
	if (!opening.want_folders) {
		d.folders.clear();
	} else {
		// The files with an image's or an archive's name stand among
		// the folders, where they are entered as images or archives
		// inside this one.
		const char *names = d.names.data();
		size_t folders = d.folders.size();
		for (const FatEntry &e : d.files)
			if (image_name(names + e.name) ||
			    archive_place_name(names + e.name))
				d.folders.push_back(e);
		std::inplace_merge(d.folders.begin(), d.folders.begin() +
		    static_cast<std::ptrdiff_t>(folders), d.folders.end(),
		    [names](const FatEntry &a, const FatEntry &b) {
			    return std::strcmp(names + a.name,
				names + b.name) < 0;
		    });
	}
	place.listing = std::move(listing);
	return true;
}

void
close(Place &)
{
}

size_t
file_count(const Place &place)
{
	return listing_of(place).files.size();
}

const char *
file_name(const Place &place, size_t i)
{
	const FatListing &l = listing_of(place);
	return fat_name(l.directory, l.files[i]);
}

// A name without wildcards names a file as a PC finds it: by its name or
// its 8.3 name, ignoring case.
bool
file_named(const Place &place, size_t i, const char *name)
{
	const FatListing &l = listing_of(place);
	return fat_entry_named(l.directory, l.files[i], name);
}

bool
file(Place &place, size_t i, PlaceFile &file)
{
	const FatListing &l = listing_of(place);
	const FatEntry &e = l.files[i];
	file.name = fat_name(l.directory, e);
	file.size = e.size;
	file.cluster = e.cluster;
	return true;
}

int64_t
file_size(Place &place, size_t i)
{
	return listing_of(place).files[i].size;
}

// The runs of the image's file e, cut where the image's bytes end, so
// that a file of an image cut short reads as far as the image goes;
// returns the bytes they hold.
int64_t
file_runs(const FatImage &image, const FatEntry &e, Extents &file)
{
	fat_extents(image.fat, e, file);
	std::vector<Extent> &runs = file.runs;
	int64_t size = image.bytes.size;
	int64_t held = 0;
	for (size_t k = 0; k < runs.size(); k++) {
		if (size >= 0 && runs[k].at >= size) {
			runs.resize(k);
			break;
		}
		if (size >= 0)
			runs[k].length = std::min(runs[k].length,
			    size - runs[k].at);
		held += runs[k].length;
	}
	return held;
}

bool
claim(Place &place, size_t i, bool folder)
{
	const FatListing &l = listing_of(place);
	const FatEntry &e = folder ? l.directory.folders[i] : l.files[i];
	if (e.folder)
		return true;
	auto &image = static_cast<FatImage &>(*place.volume);
	return claim_chain(image.fat, image.read_by, e.cluster, e.size);
}

// HFE tracks are read through a source that ends a read at a sector that
// cannot be read, so that only the sectors a search reads are decoded.
void
file_bytes(Place &place, size_t i, FileBytes &bytes)
{
	const FatImage &image = image_of(place);
	bytes.held = file_runs(image, listing_of(place).files[i], bytes.runs);
	if (image.runs_from.read != nullptr)
		bytes.runs.container = image.runs_from;
	bytes.tracks = image.tracks;
	bytes.source = extents_source(&bytes.runs);
}

// Opens the file e of the directory as the image or archive its name
// says, read through the image where its clusters lie; No for a program
// that holds no archive.
Entered
open_entry(Place &place, const FatEntry &e, Place &child,
    const Opening &opening, PlaceTrouble &trouble)
{
	const char *name = fat_name(listing_of(place).directory, e);
	bool image = opens_as_image(name, opening.named);
	if (image && image_too_deep(*place.volume))
		return Entered::TooDeep;
	auto runs = std::make_shared<Extents>();
	file_runs(image_of(place), e, *runs);
	Origin origin;
	origin.outer = place.volume;
	origin.bytes = extents_source(runs.get());
	origin.keep = runs;
	origin.name = name;
	return place_open_volume(origin, image, child, opening, trouble);
}

// The first of the place's files called name, exactly; null when none is.
const FatEntry *
file_called(const Place &place, const char *name)
{
	const FatListing &l = listing_of(place);
	for (const FatEntry &e : l.files)
		if (std::strcmp(fat_name(l.directory, e), name) == 0)
			return &e;
	return nullptr;
}

// The entry that open_file opens for file i, or enter for folder i.
const FatEntry &
entry_opened(const Place &place, size_t i, bool folder)
{
	const FatListing &l = listing_of(place);
	if (folder)
		return l.directory.folders[i];
	return *file_called(place, fat_name(l.directory, l.files[i]));
}

bool
copy(Place &place, size_t i, bool folder, size_t most,
    std::vector<unsigned char> &bytes)
{
	const FatEntry &e = entry_opened(place, i, folder);
	if (e.folder || e.size > most)
		return false;
	Extents runs;
	if (file_runs(image_of(place), e, runs) != e.size)
		return false;
	bytes.resize(e.size);
	if (!source_read_all(extents_source(&runs), 0, bytes.data(), e.size)) {
		bytes.clear();
		return false;
	}
	return true;
}

Entered
open_file(Place &place, const std::string &name, Place &child,
    const Opening &opening, PlaceTrouble &trouble, int64_t)
{
	const FatEntry *e = file_called(place, name.c_str());
	return e != nullptr ? open_entry(place, *e, child, opening, trouble) :
	    Entered::No;
}

FolderId
file_id(const Place &place, const std::string &name)
{
	const FatEntry *e = file_called(place, name.c_str());
	return e != nullptr ? entry_id(place, *e) : FolderId{0, 0};
}

size_t
folder_count(const Place &place)
{
	return listing_of(place).directory.folders.size();
}

const char *
folder_name(const Place &place, size_t i)
{
	const FatListing &l = listing_of(place);
	return fat_name(l.directory, l.directory.folders[i]);
}

bool
folder_named(const Place &place, size_t i, const char *name)
{
	const FatListing &l = listing_of(place);
	return fat_entry_named(l.directory, l.directory.folders[i], name);
}

FolderId
folder_id(const Place &place, size_t i)
{
	return entry_id(place, listing_of(place).directory.folders[i]);
}

Entered
enter(Place &place, size_t i, Place &child, const Opening &opening,
    PlaceTrouble &trouble)
{
	const FatEntry &e = listing_of(place).directory.folders[i];
	if (!e.folder)
		return open_entry(place, e, child, opening, trouble);
	place_list(child, fat_kind, place.volume, e.cluster, opening, trouble);
	return Entered::Yes;
}

Entered
enter_name(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	const FatListing &l = listing_of(place);
	long found = -1;
	for (size_t i = 0; i < l.directory.folders.size() && found < 0; i++)
		if (fat_entry_named(l.directory, l.directory.folders[i],
		    name.c_str()))
			found = static_cast<long>(i);
	return place_enter_found(place, found, name, child, child_path,
	    opening, trouble);
}

int
lookup_error(const Place &place, const std::string &name)
{
	const FatDirectory &d = listing_of(place).directory;
	for (const auto *list : {&d.files, &d.folders})
		for (const FatEntry &e : *list)
			if (fat_entry_named(d, e, name.c_str()))
				return 0;
	return ENOENT;
}

uint64_t
directory_bytes(const Place &place)
{
	return image_of(place).fat.directory_bytes;
}

}  // namespace

const Kind fat_kind = {
	.word = "disk image",
	.names = image_names,
	.bid = bid,
	.open_bytes = open_bytes,
	.list = list,
	.close = close,
	.file_count = file_count,
	.file_name = file_name,
	.file_named = file_named,
	.file = file,
	.file_size = file_size,
	.file_bytes = file_bytes,
	.copy = copy,
	.open_file = open_file,
	.file_id = file_id,
	.claim = claim,
	.folder_count = folder_count,
	.folder_name = folder_name,
	.folder_named = folder_named,
	.folder_id = folder_id,
	.enter = enter,
	.enter_name = enter_name,
	.lookup_error = lookup_error,
	.directory_bytes = directory_bytes,
	.in_volume = true,
	.ids_known = true,
};
