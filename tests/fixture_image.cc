/*
 * The fixture writer's disk images.
 */
#include "tests/fixture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Builds FAT volumes byte by byte from a tree of entries and a geometry. image_layout turns the
// geometry into offsets and a cluster count; fat_image sets up a Writer with them, fills in the
// boot sector and has the Writer walk the tree. The walk goes depth first: directory asks
// write_entry for an entry's first cluster before it appends the entry, and write_entry calls
// directory again for a folder. Clusters that entries name must be reserved before the first
// allocation, since the search for free ones looks only at the used marks.
constexpr size_t entry_length = 32;

bool
plain_char(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
	    std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool
lower_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
	    std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Whether name splits into an 8.3 base and extension all of whose
// characters pass test.
bool
fits_83(const std::string &name, bool (*test)(char), std::string &base,
    std::string &extension)
{
	size_t dot = name.find('.');
	base = name.substr(0, dot);
	extension = dot == std::string::npos ? "" : name.substr(dot + 1);
	if (base.empty() || base.size() > 8 || extension.size() > 3 ||
	    extension.find('.') != std::string::npos)
		return false;
	for (char c : base + extension)
		if (!test(c))
			return false;
	return true;
}

std::string
upper(std::string text)
{
	for (char &c : text)
		if (c >= 'a' && c <= 'z')
			c = static_cast<char>(c - 'a' + 'A');
	return text;
}

struct ShortName {
	unsigned char bytes[11];
	unsigned char case_flags = 0;
	bool long_name = false;
};

bool
plain_or_lower_char(char c)
{
	return plain_char(c) || lower_char(c);
}

// The lower-case flags of an 8.3 base and extension each of which is
// upper-case or lower-case throughout; false for a part that mixes them.
bool
case_flags_of(const std::string &base, const std::string &extension,
    unsigned char &flags)
{
	flags = 0;
	const struct {
		const std::string &part;
		unsigned char flag;
	} parts[] = {{base, 0x08}, {extension, 0x10}};
	// The upper-case test comes first, so that a part of digits or signs alone, or an empty
	// extension, gets no flag. "readme.TXT" gives 0x08, while "ReadMe.TXT" fails on its base.
	for (const auto &p : parts) {
		if (std::all_of(p.part.begin(), p.part.end(), plain_char))
			continue;
		if (!std::all_of(p.part.begin(), p.part.end(), lower_char))
			return false;
		flags |= p.flag;
	}
	return true;
}

// The 8.3 name of an entry, and whether it needs a long-name chain; n
// numbers the "~n" short names of one directory.
ShortName
short_name_of(const ImageEntry &e, int &n)
{
	ShortName s;
	std::memset(s.bytes, ' ', sizeof s.bytes);
	std::string base, extension;
	if (e.short_only) {
		// The test accepts anything and the result is ignored: a base or extension that is too
		// long is cut to 8 or 3 bytes by the copies below.
		fits_83(e.name, [](char) { return true; }, base, extension);
		s.case_flags = e.case_flags;
	} else if (fits_83(e.name, plain_or_lower_char, base, extension) &&
	    case_flags_of(base, extension, s.case_flags)) {
		base = upper(base);
		extension = upper(extension);
	} else {
		s.long_name = true;
		// Drops what an 8.3 name cannot hold, spaces and non-ASCII bytes included, and splits at
		// the last dot. "My Song.pcg" becomes MYSONG~1 with extension PCG when it is the
		// directory's first such name.
		std::string clean;
		for (char c : upper(e.name.substr(0, e.name.rfind('.'))))
			if (plain_char(c))
				clean += c;
		base = clean.substr(0, 6) + "~" + std::to_string(++n);
		size_t dot = e.name.rfind('.');
		extension.clear();
		if (dot != std::string::npos)
			for (char c : upper(e.name.substr(dot + 1)))
				if (plain_char(c) && extension.size() < 3)
					extension += c;
	}
	std::memcpy(s.bytes, base.data(), std::min<size_t>(base.size(), 8));
	std::memcpy(s.bytes + 8, extension.data(),
	    std::min<size_t>(extension.size(), 3));
	// A first byte of 0xE5 would mark the entry deleted, so FAT stores 0x05 in its place.
	if (s.bytes[0] == 0xE5)
		s.bytes[0] = 0x05;
	return s;
}

// Rotates the sum right by one bit and adds the next byte, modulo 256; a sum of 1 turns to 0x80
// before the addition. Each long-name part carries the result, which ties it to its 8.3 entry.
uint8_t
checksum(const unsigned char *name)
{
	uint8_t sum = 0;
	for (int i = 0; i < 11; i++)
		sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) +
		    name[i]);
	return sum;
}

// UTF-8 to UTF-16, for long names.
std::vector<uint16_t>
utf16(const std::string &text)
{
	std::vector<uint16_t> units;
	for (size_t i = 0; i < text.size();) {
		unsigned char c = static_cast<unsigned char>(text[i]);
		uint32_t code;
		int more;
		if (c < 0x80) {
			code = c;
			more = 0;
		} else if (c >> 5 == 6) {
			code = c & 0x1F;
			more = 1;
		} else if (c >> 4 == 14) {
			code = c & 0x0F;
			more = 2;
		} else {
			code = c & 0x07;
			more = 3;
		}
		i++;
		for (; more > 0 && i < text.size(); more--, i++)
			code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
		// Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600 and gives 0xD83D,
		// 0xDE00.
		if (code >= 0x10000) {
			code -= 0x10000;
			units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
			units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
		} else {
			units.push_back(static_cast<uint16_t>(code));
		}
	}
	return units;
}

// The state of one image while it is built. allocate keeps used, first_free and the FAT inside
// image in step; written and chains are keyed by path, so that later entries can link to earlier
// ones.
struct Writer {
	ImageGeometry g;
	ImageLayout layout;
	Bytes image;
	std::vector<bool> used;  // by cluster number
	uint32_t first_free = 2;  // every cluster before it is used
	std::map<std::string, uint32_t> *clusters;
	std::map<std::string, uint32_t> written;  // every entry's first cluster
	// Filled in only when an entry is finished, and not for a cross_link, so tail_of can name
	// neither a folder still being written nor a cross-link.
	std::map<std::string, std::vector<uint32_t>> chains;  // every file's

	void
	set_fat(uint32_t cluster, uint32_t value)
	{
		put_fat_entry(image, g, cluster, value);
	}

	size_t
	cluster_at(uint32_t c) const
	{
		return layout.data_at + (c - 2) * layout.cluster_size;
	}

	// Marks the clusters that entries name for themselves as taken, so
	// that no other entry is given them.
	void
	reserve(const std::vector<ImageEntry> &entries)
	{
		for (const ImageEntry &e : entries) {
			for (uint32_t c : e.clusters) {
				// The range test has to come before the lookup, as used ends at clusters + 1. A
				// cluster named twice, by one entry or by two, fails here as well.
				if (c < 2 || c > layout.clusters + 1 || used[c])
					throw std::runtime_error(
					    "cluster " + std::to_string(c) +
					    " cannot be given to " + e.name);
				used[c] = true;
			}
			reserve(e.children);
		}
	}

	// Chains the clusters for length bytes: those given, or the lowest
	// free ones.  Their numbers, in the order of the chain.
	std::vector<uint32_t>
	allocate(size_t length, const std::vector<uint32_t> &given)
	{
		// Rounds up: 513 bytes take two clusters of 512. With length 0 and none given the chain is
		// empty, and write_entry records 0 as the first cluster.
		size_t n = (length + layout.cluster_size - 1) /
		    layout.cluster_size;
		std::vector<uint32_t> chain = given;
		if (given.empty()) {
			// Nothing is marked during the search, so a full volume throws before this chain
			// touches the FAT.
			for (uint32_t c = first_free; chain.size() < n &&
			    c <= layout.clusters + 1; c++)
				if (!used[c])
					chain.push_back(c);
			if (chain.size() < n)
				throw std::runtime_error("the image is full");
		} else if (chain.size() != n) {
			throw std::runtime_error("the clusters given do not "
			    "fit the file's size");
		}
		for (size_t k = 0; k < chain.size(); k++) {
			used[chain[k]] = true;
			set_fat(chain[k], k + 1 < chain.size() ? chain[k + 1] :
			    (layout.fat32 ? 0x0FFFFFFF : layout.fat16 ? 0xFFFF :
			    0xFFF));
		}
		// Saves the next search from passing over the leading run of used clusters again.
		while (first_free <= layout.clusters + 1 && used[first_free])
			first_free++;
		return chain;
	}

	void
	put_bytes(const std::vector<uint32_t> &chain, const Bytes &data)
	{
		// The chain may be longer than the data: what is left keeps its zeros, which in a
		// directory mark the end. It may be shorter too, as for tail_of, whose data is cut to its
		// one cluster.
		for (size_t k = 0; k < chain.size(); k++) {
			size_t from = k * layout.cluster_size;
			if (from >= data.size())
				break;
			size_t n = std::min(layout.cluster_size,
			    data.size() - from);
			std::copy_n(data.begin() + static_cast<long>(from), n,
			    image.begin() +
			    static_cast<long>(cluster_at(chain[k])));
		}
	}

	static void
	put_entry(Bytes &dir, const unsigned char *name, unsigned char attributes,
	    unsigned char case_flags, uint32_t cluster, uint32_t size)
	{
		size_t at = dir.size();
		dir.resize(at + entry_length, 0);
		std::memcpy(&dir[at], name, 11);
		dir[at + 11] = attributes;
		dir[at + 12] = case_flags;
		put_word(dir, at + 20, static_cast<uint16_t>(cluster >> 16));
		put_word(dir, at + 26, static_cast<uint16_t>(cluster));
		put_long(dir, at + 28, size);
	}

	static void
	put_long_name(Bytes &dir, const std::string &name, uint8_t sum,
	    int damaged_part)
	{
		std::vector<uint16_t> units = utf16(name);
		size_t parts = (units.size() + 12) / 13;
		// A name that does not fill its last part gets one zero unit and then 0xFFFF. With 13
		// units there is one part and the zero falls outside it; with 14 there are two, and eleven
		// 0xFFFF follow the zero.
		units.push_back(0);
		while (units.size() < parts * 13)
			units.push_back(0xFFFF);
		// Offsets of a part's 13 units. The gaps leave room for the attribute, type and checksum
		// at 11 to 13 and the cluster word at 26.
		static const size_t places[] = {1, 3, 5, 7, 9, 14, 16, 18, 20,
		    22, 24, 28, 30};
		// The parts stand in reverse, the highest first with 0x40 in its number, so that part 1
		// ends up next to the 8.3 entry.
		for (size_t p = parts; p >= 1; p--) {
			size_t at = dir.size();
			dir.resize(at + entry_length, 0);
			dir[at] = static_cast<unsigned char>(p |
			    (p == parts ? 0x40 : 0));
			dir[at + 11] = 0x0F;
			bool damaged = static_cast<int>(p) == damaged_part;
			dir[at + 13] = static_cast<uint8_t>(damaged ? sum + 1 : sum);
			for (size_t k = 0; k < 13; k++)
				put_word(dir, at + places[k], units[13 * (p - 1) + k]);
		}
	}

	// The entries of a directory, its children's bytes written first.
	Bytes
	directory(const std::vector<ImageEntry> &entries, uint32_t self,
	    uint32_t parent, const std::string &path, bool root)
	{
		Bytes dir;
		if (root) {
			unsigned char label[11];
			std::memcpy(label, "KORG DISK  ", 11);
			put_entry(dir, label, 0x08, 0, 0, 0);
		} else {
			unsigned char dot[11], dotdot[11];
			std::memset(dot, ' ', 11);
			std::memset(dotdot, ' ', 11);
			dot[0] = dotdot[0] = dotdot[1] = '.';
			put_entry(dir, dot, 0x10, 0, self, 0);
			// For a folder in the root, parent is 0, because the root's own call passes 0 as self.
			// FAT wants that in ".." even where the root has a cluster of its own.
			put_entry(dir, dotdot, 0x10, 0, parent, 0);
		}
		int n = 0;
		for (const ImageEntry &e : entries) {
			ShortName s = short_name_of(e, n);
			uint32_t first = write_entry(e, self, path + e.name);
			size_t at = dir.size();
			if (s.long_name)
				put_long_name(dir, e.name, checksum(s.bytes),
				    e.damaged_long_part);
			put_entry(dir, s.bytes, static_cast<unsigned char>(
			    (e.folder ? 0x10 : 0x20) | e.attributes), s.case_flags,
			    first, e.folder ? 0 : static_cast<uint32_t>(e.data.size()));
			// at was taken before the long name, so its parts are marked along with the 8.3 entry.
			// The data and its FAT chain stay.
			if (e.deleted)
				for (size_t k = at; k < dir.size(); k += entry_length)
					dir[k] = 0xE5;
		}
		return dir;
	}

	// The bytes a directory of these entries takes.
	size_t
	directory_length(const std::vector<ImageEntry> &entries, bool root)
	{
		// The label in the root, "." and ".." elsewhere. The count must match what directory
		// writes, since a folder's clusters are allocated from it before its bytes exist.
		size_t n = root ? 1 : 2;
		int number = 0;
		for (const ImageEntry &e : entries) {
			n++;
			if (short_name_of(e, number).long_name)
				n += (utf16(e.name).size() + 12) / 13;
		}
		return n * entry_length;
	}

	uint32_t
	write_entry(const ImageEntry &e, uint32_t parent, const std::string &path)
	{
		if (!e.cross_link.empty()) {
			// Throws when nothing has been written at that path yet, so the order of the entries
			// matters.
			uint32_t first = written.at(e.cross_link);
			written[path] = first;
			if (clusters != nullptr)
				(*clusters)[path] = first;
			return first;
		}
		std::vector<uint32_t> chain;
		if (e.folder) {
			// The directory's clusters first, so "." can name them.
			chain = allocate(std::max(directory_length(e.children,
			    false), layout.cluster_size), e.clusters);
			// Entered before the children are written, so that a cross_link among them can name
			// this folder and close a loop.
			written[path] = chain[0];
			put_bytes(chain, directory(e.children, chain[0], parent,
			    path + "/", false));
		} else if (!e.tail_of.empty()) {
			const std::vector<uint32_t> &other = chains.at(e.tail_of);
			chain = allocate(std::min(e.data.size(),
			    layout.cluster_size), e.clusters);
			put_bytes(chain, e.data);
			if (!chain.empty() && other.size() > 1) {
				// Overwrites the end mark that allocate has just set. With the target in clusters
				// 2, 3 and 4 and this entry's own cluster 5, the chain reads 5, 3, 4. A target of
				// one cluster has no tail, and the entry keeps its end mark.
				set_fat(chain[0], other[1]);
				chain.insert(chain.end(), other.begin() + 1,
				    other.end());
			}
		} else {
			chain = allocate(e.data.size(), e.clusters);
			put_bytes(chain, e.data);
		}
		chains[path] = chain;
		uint32_t first = chain.empty() ? 0 : chain[0];
		written[path] = first;
		if (clusters != nullptr)
			(*clusters)[path] = first;
		return first;
	}
};

}  // namespace

ImageEntry
image_file(const std::string &name, const Bytes &data)
{
	ImageEntry e;
	e.name = name;
	e.data = data;
	return e;
}

ImageEntry
image_folder(const std::string &name, const std::vector<ImageEntry> &children)
{
	ImageEntry e;
	e.name = name;
	e.children = children;
	e.folder = true;
	return e;
}

ImageGeometry
floppy_720k()
{
	ImageGeometry g;
	g.sectors_per_cluster = 2;
	g.root_entries = 112;
	g.total_sectors = 1440;
	g.sectors_per_fat = 3;
	g.media = 0xF9;
	return g;
}

ImageGeometry
floppy_1440k()
{
	return ImageGeometry();
}

ImageGeometry
floppy_2880k()
{
	ImageGeometry g;
	g.sectors_per_cluster = 2;
	g.root_entries = 240;
	g.total_sectors = 5760;
	return g;
}

ImageGeometry
fat16_volume(uint32_t megabytes, uint16_t sector_size)
{
	ImageGeometry g;
	g.sector_size = sector_size;
	g.total_sectors = megabytes * (1024 * 1024 / sector_size);
	g.root_entries = 512;
	g.media = 0xF8;
	// Clusters of 2 KiB or a sector, whichever is larger, and a FAT
	// that holds them all.
	g.sectors_per_cluster = static_cast<uint8_t>(
	    std::max<int>(1, 2048 / sector_size));
	// Counts all sectors as if they held data, so the FAT comes out slightly large. 32 MB of
	// 512-byte sectors give 16384 clusters and a FAT of 65 sectors.
	uint32_t clusters = g.total_sectors / g.sectors_per_cluster;
	g.sectors_per_fat = static_cast<uint16_t>(
	    ((clusters + 2) * 2 + sector_size - 1) / sector_size);
	return g;
}

ImageGeometry
volume_of_clusters(uint32_t clusters)
{
	ImageGeometry g;
	g.root_entries = 512;
	g.media = 0xF8;
	// Entries 0 and 1 stand for no cluster but take room: 16 clusters make 18 entries, 27 bytes in
	// FAT12.
	uint32_t entries = clusters + 2;
	uint32_t fat_bytes = clusters >= 4085 ? entries * 2 :
	    (entries * 3 + 1) / 2;
	g.sectors_per_fat = static_cast<uint16_t>((fat_bytes + 511) / 512);
	g.total_sectors = g.reserved_sectors + g.fats * g.sectors_per_fat +
	    g.root_entries * entry_length / 512 + clusters;
	return g;
}

ImageGeometry
fat32_volume(uint32_t clusters)
{
	ImageGeometry g;
	g.reserved_sectors = 32;
	g.root_entries = 0;
	g.media = 0xF8;
	// The added 1 rounds up, with a sector to spare when the entries fill theirs exactly. 65525
	// clusters need 262108 bytes and get 512 sectors.
	g.sectors_per_fat = static_cast<uint16_t>((uint64_t{clusters} + 2) * 4 /
	    512 + 1);
	g.total_sectors = g.reserved_sectors + g.fats * g.sectors_per_fat +
	    clusters;
	return g;
}

ImageLayout
image_layout(const ImageGeometry &g)
{
	// For the 1.44 MB floppy this gives the FAT at 512, the root at 9728, the data at 16896 and
	// 2847 clusters. Sectors at the end that make no whole cluster are not counted.
	ImageLayout l;
	l.fat_at = size_t{g.reserved_sectors} * g.sector_size;
	l.root_at = l.fat_at + size_t{g.fats} * g.sectors_per_fat * g.sector_size;
	size_t root_sectors = (size_t{g.root_entries} * entry_length +
	    g.sector_size - 1) / g.sector_size;
	l.data_at = l.root_at + root_sectors * g.sector_size;
	l.cluster_size = size_t{g.sector_size} * g.sectors_per_cluster;
	l.clusters = static_cast<uint32_t>((size_t{g.total_sectors} *
	    g.sector_size - l.data_at) / l.cluster_size);
	l.fat32 = g.root_entries == 0;
	l.fat16 = !l.fat32 && l.clusters >= 4085;
	return l;
}

void
put_fat_entry(Bytes &image, const ImageGeometry &g, uint32_t cluster,
    uint32_t value)
{
	ImageLayout l = image_layout(g);
	for (size_t f = 0; f < g.fats; f++) {
		size_t fat = l.fat_at + f * g.sectors_per_fat * g.sector_size;
		if (l.fat32) {
			put_long(image, fat + 4 * size_t{cluster}, value);
			continue;
		}
		if (l.fat16) {
			put_word(image, fat + 2 * cluster,
			    static_cast<uint16_t>(value));
			continue;
		}
		// Two FAT12 entries share three bytes: cluster 2 has byte 3 and the low half of byte 4,
		// cluster 3 the high half of byte 4 and byte 5. The neighbour's half must be kept, the low
		// one for odd numbers and the high one for even.
		size_t at = fat + cluster + cluster / 2;
		uint16_t word = static_cast<uint16_t>(image[at] |
		    image[at + 1] << 8);
		if (cluster & 1)
			word = static_cast<uint16_t>((word & 0x000F) |
			    (value & 0xFFF) << 4);
		else
			word = static_cast<uint16_t>((word & 0xF000) |
			    (value & 0xFFF));
		put_word(image, at, word);
	}
}

namespace {

// FAT32's fields of the boot sector, and its FSInfo sector, which leaves
// the free clusters unknown.
void
put_fat32_boot(Bytes &b, const ImageGeometry &g)
{
	put_long(b, 36, g.sectors_per_fat);
	put_word(b, 48, 1);  // the FSInfo sector
	put_word(b, 50, 6);  // the boot sector's copy
	b[66] = 0x29;
	put_long(b, 67, 0x4B4F5247);
	std::memcpy(&b[71], "KORG DISK  ", 11);
	std::memcpy(&b[82], "FAT32   ", 8);
	size_t info = g.sector_size;
	put_long(b, info, 0x41615252);
	put_long(b, info + 484, 0x61417272);
	put_long(b, info + 488, 0xFFFFFFFF);
	put_long(b, info + 492, 0xFFFFFFFF);
	put_long(b, info + 508, 0xAA550000);
}

}  // namespace

Bytes
fat_image(const std::vector<ImageEntry> &root, const ImageGeometry &g,
    std::map<std::string, uint32_t> *clusters)
{
	Writer w;
	w.g = g;
	w.layout = image_layout(g);
	w.image.assign(size_t{g.total_sectors} * g.sector_size, 0);
	w.used.assign(size_t{w.layout.clusters} + 2, false);
	w.clusters = clusters;
	w.reserve(root);
	// A reference, not a copy: set_fat and put_bytes change the same bytes.
	Bytes &b = w.image;
	b[0] = 0xEB;
	b[1] = 0x3C;
	b[2] = 0x90;
	std::memcpy(&b[3], "NOMSEK  ", 8);
	put_word(b, 11, g.sector_size);
	b[13] = g.sectors_per_cluster;
	put_word(b, 14, g.reserved_sectors);
	b[16] = g.fats;
	put_word(b, 17, g.root_entries);
	// The 16-bit field stays 0 when the count does not fit, which sends a reader to the 32-bit
	// one.
	if (g.total_sectors < 0x10000)
		put_word(b, 19, static_cast<uint16_t>(g.total_sectors));
	else
		put_long(b, 32, g.total_sectors);
	b[21] = g.media;
	put_word(b, 24, 18);  // sectors per track
	put_word(b, 26, 2);   // heads
	b[510] = 0x55;
	b[511] = 0xAA;
	// Entry 0 repeats the media byte below set bits. put_fat_entry cuts it to the FAT's width, so
	// 0xF0 becomes 0xFF0 in FAT12.
	w.set_fat(0, 0x0FFFFF00u | g.media);
	w.set_fat(1, 0x0FFFFFFF);
	if (w.layout.fat32) {
		put_fat32_boot(b, g);
		// The root's clusters before its entries': as a PC formats it.
		std::vector<uint32_t> given;
		if (g.root_cluster != 0)
			given.push_back(g.root_cluster);
		std::vector<uint32_t> chain = w.allocate(std::max(
		    w.directory_length(root, true), w.layout.cluster_size), given);
		put_long(b, 44, chain[0]);
		w.put_bytes(chain, w.directory(root, 0, 0, "", true));
		// Copies the boot and FSInfo sectors to sectors 6 and 7, so it must follow the last change
		// to them. The geometry needs at least 8 reserved sectors.
		std::copy_n(b.begin(), 2 * g.sector_size,
		    b.begin() + 6 * g.sector_size);
		return b;
	}
	put_word(b, 22, g.sectors_per_fat);
	b[38] = 0x29;
	put_long(b, 39, 0x4B4F5247);
	std::memcpy(&b[43], "KORG DISK  ", 11);
	std::memcpy(&b[54], w.layout.fat16 ? "FAT16   " : "FAT12   ", 8);
	// Files are written on the way, and only the finished bytes tell whether the root fits. The
	// label takes a place too: 224 leave 223.
	Bytes dir = w.directory(root, 0, 0, "", true);
	if (dir.size() > size_t{g.root_entries} * entry_length)
		throw std::runtime_error("the root directory is full");
	std::copy(dir.begin(), dir.end(),
	    b.begin() + static_cast<long>(w.layout.root_at));
	return b;
}

Bytes
chained_folders_image(const ImageGeometry &g,
    std::map<std::string, uint32_t> *clusters,
    const std::vector<ImageEntry> &files)
{
	ImageLayout l = image_layout(g);
	size_t per_cluster = l.cluster_size / entry_length;
	size_t chain = (size_t{g.total_sectors} * g.sector_size - l.data_at) /
	    l.cluster_size;
	for (const ImageEntry &e : files)
		chain -= (e.data.size() + l.cluster_size - 1) / l.cluster_size;
	// DOS lets a directory hold 65536 entries.
	chain = std::min(chain, 65536 / per_cluster);
	size_t entries = chain * per_cluster;
	std::vector<ImageEntry> children;
	// Starts at 2 because of "." and "..". The children have plain 8.3 names and no data, so each
	// takes one entry and no cluster, and CHAIN fills its clusters to the last place.
	for (size_t k = 2; k < entries; k++)
		children.push_back(image_file("F" + std::to_string(k), {}));
	// CHAIN stands first in the root so that it gets consecutive clusters, which the arithmetic
	// below relies on.
	std::vector<ImageEntry> root = {image_folder("CHAIN", children)};
	root.insert(root.end(), files.begin(), files.end());
	std::map<std::string, uint32_t> firsts;
	Bytes image = fat_image(root, g, &firsts);
	uint32_t first = firsts["CHAIN"];
	size_t at = l.data_at + (first - 2) * l.cluster_size;
	for (size_t k = 2; k < entries; k++) {
		// With 16 entries a cluster, those up to k = 15 point at first + 1. Entries in the last
		// cluster have none after it and point at that cluster itself.
		size_t next = std::min(k / per_cluster + 1, chain - 1);
		image[at + k * entry_length + 11] = 0x10;
		put_word(image, at + k * entry_length + 26,
		    static_cast<uint16_t>(first + next));
	}
	if (clusters != nullptr)
		for (const ImageEntry &e : root)
			(*clusters)[e.name] = firsts[e.name];
	return image;
}

std::vector<ImageEntry>
tail_linked(const Bytes &inner, int n, const std::string &name,
    const std::string &ending, const std::string &folder)
{
	std::vector<ImageEntry> out;
	char number[16];
	for (int k = 0; k < n; k++) {
		std::snprintf(number, sizeof number, "%03d", k);
		out.push_back(image_file(name + number + ending, inner));
		// Must be the path under which write_entry records the first copy, hence the folder in
		// front.
		if (k > 0)
			out.back().tail_of = folder + out.front().name;
	}
	return out;
}

Bytes
tail_linked_nest(int width, int levels)
{
	ImageGeometry small = volume_of_clusters(16);
	// The volume keeps its 51 sectors, so the 31 taken from the root become clusters: 47 instead
	// of 16.
	small.root_entries = 16;
	Bytes inner = fat_image({image_file("A.PCG",
	    program_set_file({"Once"}))}, small);
	for (int level = 0; level < levels; level++) {
		// The first copy takes a cluster for each of inner's sectors, and each other copy just
		// one. With 51 sectors and width 3 that is 53 of the 54 clusters.
		size_t clusters = inner.size() / 512 + static_cast<size_t>(width);
		inner = fat_image(tail_linked(inner, width),
		    volume_of_clusters(static_cast<uint32_t>(clusters)));
	}
	return inner;
}

Bytes
root_of_two_sectors()
{
	// With the label there are 25 entries: S10 to S24 share the first sector with it, and S25 to
	// S33 stand in the second.
	std::vector<ImageEntry> sets;
	for (int k = 10; k < 34; k++)
		sets.push_back(image_file("S" + std::to_string(k) + ".PCG",
		    program_set_file({"Set" + std::to_string(k)})));
	return fat_image(sets, floppy_1440k());
}
