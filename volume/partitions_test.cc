/*
 * The partition-table reader against the fixture writer's MBR and GPT
 * disks, against sfdisk's tables with mkfs.fat's volumes in them, and
 * against hostile tables: each gives a clear result after bounded work.
 */
#include "volume/partitions.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/temp_dir.h"
#include "volume/fat.h"

namespace {

constexpr uint32_t disk_sectors = 16384;  // 8 MiB

Bytes
floppy(int n)
{
	return fat_image({image_file("P.PCG",
	    program_set_file({"Part" + std::to_string(n)}))}, floppy_720k());
}

// A partition as first sector and count, the way tables and sfdisk say.
struct Span {
	int64_t first, count;
	bool operator==(const Span &) const = default;
};

std::ostream &
operator<<(std::ostream &out, const Span &s)
{
	return out << s.first << "+" << s.count;
}

struct Read {
	bool ok;
	PartitionTable table;
	std::vector<Span> spans;
	std::vector<uint32_t> numbers;

	explicit Read(const Bytes &disk)
	{
		ok = partitions_read(memory_source(disk.data(), disk.size()),
		    table);
		for (const Partition &p : table.partitions) {
			spans.push_back({p.at / 512, p.length / 512});
			numbers.push_back(p.number);
		}
	}
};

Bytes
partition_bytes(const Bytes &disk, const Partition &p)
{
	Source s = partition_source(memory_source(disk.data(), disk.size()), p);
	Bytes b(static_cast<size_t>(s.size));
	b.resize(source_read(s, 0, b.data(), b.size()));
	return b;
}

// A disk with an MBR: a primary in slot 0 and slot 2, and an extended
// partition of extended_type in slot 3 with two logical ones, each
// holding a floppy.
Bytes
mbr_disk(uint8_t extended_type = 0x05)
{
	Bytes disk(size_t{disk_sectors} * 512);
	put_mbr_entry(disk, 0, 0, 0x01, 64, 1440);
	put_mbr_entry(disk, 0, 2, 0x06, 2048, 1440);
	put_extended(disk, 3, 4096, 8192, {{4097, 1440, 0x01},
	    {6000, 1440, 0x0E}}, extended_type);
	const uint32_t starts[] = {64, 2048, 4097, 6000};
	for (int i = 0; i < 4; i++)
		put_bytes(disk, size_t{starts[i]} * 512, floppy(i));
	return disk;
}

Bytes
gpt_disk(uint32_t entries = 128, bool backup = true)
{
	Bytes disk(size_t{disk_sectors} * 512);
	put_gpt(disk, {gpt_partition(2048, 3487, 7), gpt_partition(64, 1503),
	    gpt_partition(8192, 9631)}, entries, backup);
	put_bytes(disk, 2048 * 512, floppy(0));
	put_bytes(disk, 64 * 512, floppy(1));
	put_bytes(disk, 8192 * 512, floppy(2));
	return disk;
}

const std::vector<Span> gpt_spans = {{2048, 1440}, {64, 1440},
    {8192, 1440}};

// The starts and sizes of the partitions that sfdisk lists for file,
// and, where numbers is given, the numbers it gives them.
std::vector<Span>
sfdisk_spans(const std::string &file, std::vector<uint32_t> *numbers = nullptr)
{
	std::string out = file + ".dump";
	std::string command = "sfdisk -d " + file + " >" + out + " 2>/dev/null";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	std::ifstream in(out);
	std::vector<Span> spans;
	for (std::string line; std::getline(in, line);) {
		size_t start = line.find("start=");
		size_t size = line.find("size=");
		size_t type = line.find("type=");
		if (start == std::string::npos || size == std::string::npos)
			continue;
		// The extended partition holds the logical ones.
		std::string t = type == std::string::npos ? "" :
		    line.substr(type + 5, line.find(',', type) - type - 5);
		if (t == "5" || t == "f" || t == "85")
			continue;
		spans.push_back({std::stoll(line.substr(start + 6)),
		    std::stoll(line.substr(size + 5))});
		// "FILE5 : start=..."
		if (numbers != nullptr)
			numbers->push_back(static_cast<uint32_t>(std::stoul(
			    line.substr(file.size()))));
	}
	return spans;
}

// Partition i holds floppy(i).
void
expect_floppies(const Bytes &disk, const PartitionTable &table)
{
	for (size_t i = 0; i < table.partitions.size(); i++)
		EXPECT_TRUE(partition_bytes(disk, table.partitions[i]) ==
		    floppy(static_cast<int>(i))) << i;
}

bool
have_tools()
{
#ifdef _WIN32
	return false;
#else
	return std::system("command -v sfdisk >/dev/null 2>&1 && "
	    "command -v mkfs.fat >/dev/null 2>&1") == 0;
#endif
}

}  // namespace

TEST(Partitions, MbrPrimaryThenLogicalInTableOrder)
{
	Bytes disk = mbr_disk();
	Read r(disk);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.table.scheme, PartitionScheme::mbr);
	EXPECT_FALSE(r.table.damaged);
	EXPECT_EQ(r.spans, (std::vector<Span>{{64, 1440}, {2048, 1440},
	    {4097, 1440}, {6000, 1440}}));
	const uint8_t types[] = {0x01, 0x06, 0x01, 0x0E};
	for (size_t i = 0; i < r.table.partitions.size(); i++)
		EXPECT_EQ(r.table.partitions[i].mbr_type, types[i]);
	// Slot 1 is empty, slot 3 the extended partition.
	EXPECT_EQ(r.numbers, (std::vector<uint32_t>{1, 3, 5, 6}));
	expect_floppies(disk, r.table);
}

// DOS's extended types, 0x05 and 0x0F, and Linux's, 0x85, all hold
// logical partitions: the same ones, as sfdisk lists them.
TEST(Partitions, EveryExtendedTypeHoldsTheLogicalOnes)
{
	const std::vector<Span> spans = {{64, 1440}, {2048, 1440},
	    {4097, 1440}, {6000, 1440}};
	for (uint8_t type : {0x05, 0x0F, 0x85}) {
		SCOPED_TRACE(int{type});
		Bytes disk = mbr_disk(type);
		Read r(disk);
		ASSERT_TRUE(r.ok);
		EXPECT_FALSE(r.table.damaged);
		EXPECT_EQ(r.spans, spans);
		expect_floppies(disk, r.table);
		if (!have_tools())
			continue;
		TempDir dir;
		dir.write("MBR.IMG", disk);
		EXPECT_EQ(sfdisk_spans(dir.at("MBR.IMG")), spans);
	}
}

// An entry's flag byte is 0x00, or 0x80 for the active one, in any
// slot; a sector with any other bit set there is no partition table,
// whatever its signature says (a boot sector's code is signed alike).
TEST(Partitions, FlagBytes)
{
	const std::vector<Span> spans = Read(mbr_disk()).spans;
	for (uint8_t flag : {0x80, 0x81, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20,
	    0x40, 0xC0, 0xFF}) {
		for (int slot : {0, 1, 3}) {
			SCOPED_TRACE(std::to_string(flag) + " in slot " +
			    std::to_string(slot));
			Bytes disk = mbr_disk();
			disk[446 + 16 * static_cast<size_t>(slot)] = flag;
			Read r(disk);
			bool table = flag == 0x80;
			EXPECT_EQ(partitions_probe(disk.data(), 512), table);
			EXPECT_EQ(r.ok, table);
			EXPECT_EQ(r.spans, table ? spans : std::vector<Span>{});
		}
	}
}

TEST(Partitions, GptInTableOrder)
{
	Bytes disk = gpt_disk();
	Read r(disk);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(r.table.scheme, PartitionScheme::gpt);
	EXPECT_FALSE(r.table.damaged);
	EXPECT_EQ(r.spans, gpt_spans);
	EXPECT_EQ(r.table.partitions[0].gpt_type[0], 7);
	EXPECT_EQ(r.table.partitions[1].gpt_type[0], 1);
	EXPECT_EQ(r.numbers, (std::vector<uint32_t>{1, 2, 3}));
	expect_floppies(disk, r.table);
}

// A GPT whose second and fourth entries are unused, and one past its
// 128th entry.
Bytes
gpt_disk_with_gaps()
{
	Bytes disk(size_t{disk_sectors} * 512);
	std::vector<GptPartition> entries(130, GptPartition{});
	entries[0] = gpt_partition(2048, 3487);
	entries[2] = gpt_partition(64, 1503);
	entries[129] = gpt_partition(8192, 9631);
	put_gpt(disk, entries, 130);
	return disk;
}

TEST(Partitions, GptNumbersAreTheEntriesIndexes)
{
	Read r(gpt_disk_with_gaps());
	ASSERT_TRUE(r.ok);
	EXPECT_FALSE(r.table.damaged);
	EXPECT_EQ(r.spans, gpt_spans);
	EXPECT_EQ(r.numbers, (std::vector<uint32_t>{1, 3, 130}));
}

// sfdisk reads the fixture writer's tables as the reader does.
TEST(Partitions, SfdiskReadsTheFixtureWritersTables)
{
	if (!have_tools())
		GTEST_SKIP() << "sfdisk and mkfs.fat are POSIX tools here";
	TempDir dir;
	dir.write("MBR.IMG", mbr_disk());
	dir.write("GPT.IMG", gpt_disk());
	dir.write("GAPS.IMG", gpt_disk_with_gaps());
	const struct {
		const char *file;
		Bytes disk;
	} cases[] = {
		{"MBR.IMG", mbr_disk()},
		{"GPT.IMG", gpt_disk()},
		{"GAPS.IMG", gpt_disk_with_gaps()},
	};
	for (const auto &c : cases) {
		std::vector<uint32_t> numbers;
		Read r(c.disk);
		EXPECT_EQ(sfdisk_spans(dir.at(c.file), &numbers), r.spans) <<
		    c.file;
		EXPECT_EQ(numbers, r.numbers) << c.file;
	}
}

// sfdisk's tables, with mkfs.fat's volumes at the partitions' offsets:
// the reader finds each volume where sfdisk put it.
TEST(Partitions, TablesAndVolumesMadeBySfdiskAndMkfsFat)
{
	if (!have_tools())
		GTEST_SKIP() << "sfdisk and mkfs.fat are POSIX tools here";
	const char *const scripts[] = {
		"label: dos\n,1440,1\n,1440,6\n,,5\n,1440,1\n,1440,e\n",
		"label: gpt\n,1440\n,2880\n,1440\n",
		// Gaps: slot 2 unused, entries 2 and 4 unused.
		"label: dos\nD.IMG1 : size=1440, type=1\nD.IMG3 : size=1440, "
		    "type=6\nD.IMG4 : type=5\nsize=1440, type=1\nsize=1440, "
		    "type=e\nsize=1440, type=1\n",
		"label: gpt\nD.IMG1 : size=1440\nD.IMG3 : size=2880\n"
		    "D.IMG5 : size=1440\n",
	};
	for (const char *script : scripts) {
		SCOPED_TRACE(script);
		TempDir dir;
		// Room for sfdisk's logical partitions, 2 MiB apart.
		dir.write("D.IMG", Bytes(size_t{2 * disk_sectors} * 512));
		dir.write_text("table", script);
		std::string command = "sfdisk -q " + dir.at("D.IMG") + " <" +
		    dir.at("table") + " >/dev/null 2>&1";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		std::vector<uint32_t> numbers;
		std::vector<Span> spans = sfdisk_spans(dir.at("D.IMG"),
		    &numbers);
		ASSERT_GE(spans.size(), 3u);
		for (const Span &s : spans) {
			std::string mkfs = "mkfs.fat -F 12 --offset=" +
			    std::to_string(s.first) + " " + dir.at("D.IMG") + " " +
			    std::to_string(s.count / 2) + " >/dev/null 2>&1";
			ASSERT_EQ(std::system(mkfs.c_str()), 0) << mkfs;
		}
		Bytes disk = read_file(dir.at("D.IMG"));
		Read r(disk);
		ASSERT_TRUE(r.ok);
		EXPECT_FALSE(r.table.damaged);
		EXPECT_EQ(r.spans, spans);
		EXPECT_EQ(r.numbers, numbers);
		for (const Partition &p : r.table.partitions)
			EXPECT_EQ(fat_boot_sector_volume(&disk[static_cast<size_t>(
			    p.at)]), p.length);
	}
}

TEST(Partitions, HostileMbrs)
{
	struct Case {
		const char *what;
		void (*spoil)(Bytes &);
		std::vector<Span> spans;
	} cases[] = {
		{"an entry that starts beyond the disk", [](Bytes &d) {
			put_mbr_entry(d, 0, 1, 0x01, disk_sectors + 5, 100);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}, {6000, 1440}}},
		{"an entry that runs past the disk's end", [](Bytes &d) {
			put_mbr_entry(d, 0, 1, 0x01, disk_sectors - 100,
			    0xFFFFFFF0);
		}, {{64, 1440}, {disk_sectors - 100, 100}, {2048, 1440},
		    {4097, 1440}, {6000, 1440}}},
		{"entries that overlap", [](Bytes &d) {
			put_mbr_entry(d, 0, 1, 0x01, 1000, 1200);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}, {6000, 1440}}},
		{"a logical partition over a primary", [](Bytes &d) {
			put_mbr_entry(d, 6000 - 1, 0, 0x01, 2048 - 5999 + 10, 20);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}}},
		{"a chain that comes back to its start", [](Bytes &d) {
			put_mbr_entry(d, 5999, 1, 0x05, 0, 10);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}, {6000, 1440}}},
		{"a record that names itself next", [](Bytes &d) {
			put_mbr_entry(d, 4096, 1, 0x05, 0, 10);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}}},
		{"a chain that leaves its partition", [](Bytes &d) {
			put_mbr_entry(d, 4096, 1, 0x05, 9000, 10);
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}}},
		{"a record without its signature", [](Bytes &d) {
			d[5999 * 512 + 510] = 0;
		}, {{64, 1440}, {2048, 1440}, {4097, 1440}}},
		{"an extended partition beyond the disk", [](Bytes &d) {
			put_mbr_entry(d, 0, 3, 0x0F, 0xFFFFFF00, 0xFF);
		}, {{64, 1440}, {2048, 1440}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes disk = mbr_disk();
		c.spoil(disk);
		Read r(disk);
		ASSERT_TRUE(r.ok);
		EXPECT_TRUE(r.table.damaged);
		EXPECT_EQ(r.spans, c.spans);
	}
}

// A chain of extended records each naming the next, to the disk's end.
TEST(Partitions, LongChainIsBounded)
{
	Bytes disk(size_t{disk_sectors} * 512);
	put_mbr_entry(disk, 0, 0, 0x05, 1, disk_sectors - 1);
	for (uint32_t s = 1; s < disk_sectors; s++) {
		put_mbr_entry(disk, s, 0, 0x01, 0, 0);  // an empty logical
		disk[s * 512 + 446 + 4] = 0;
		put_mbr_entry(disk, s, 1, 0x05, s, 1);
	}
	Read r(disk);
	ASSERT_TRUE(r.ok);
	EXPECT_TRUE(r.table.damaged);
	EXPECT_TRUE(r.spans.empty());
}

TEST(Partitions, HostileGpts)
{
	struct Case {
		const char *what;
		void (*spoil)(Bytes &);
		std::vector<Span> spans;  // none: the table cannot be read
	} cases[] = {
		{"a header CRC that does not fit", [](Bytes &d) {
			d[512 + 40] ^= 1;
		}, gpt_spans},
		{"an entries CRC that does not fit", [](Bytes &d) {
			d[1024 + 33] ^= 1;
		}, gpt_spans},
		{"both headers damaged", [](Bytes &d) {
			d[512 + 40] ^= 1;
			d[size_t{disk_sectors - 1} * 512 + 40] ^= 1;
		}, {}},
		{"entries beyond the disk", [](Bytes &d) {
			put_long(d, 512 + 80, 100000);
			reseal_gpt_header(d, 1);
			put_long(d, size_t{disk_sectors - 1} * 512 + 80, 100000);
			reseal_gpt_header(d, disk_sectors - 1);
		}, {}},
		{"a count of four thousand million", [](Bytes &d) {
			put_long(d, 512 + 80, 0xFFFFFFFF);
			reseal_gpt_header(d, 1);
		}, gpt_spans},
		{"an entry size of a byte", [](Bytes &d) {
			put_long(d, 512 + 84, 1);
			reseal_gpt_header(d, 1);
		}, gpt_spans},
		{"a header that says it is elsewhere", [](Bytes &d) {
			put_long(d, 512 + 24, 7);
			reseal_gpt_header(d, 1);
		}, gpt_spans},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes disk = gpt_disk();
		c.spoil(disk);
		Read r(disk);
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(r.table.scheme, PartitionScheme::gpt);
		EXPECT_TRUE(r.table.damaged);
		EXPECT_EQ(r.spans, c.spans);
	}
}

TEST(Partitions, GptEntriesOutOfRangeAndOverlapping)
{
	Bytes disk(size_t{disk_sectors} * 512);
	put_gpt(disk, {gpt_partition(64, 1503), gpt_partition(1000, 2000),
	    gpt_partition(disk_sectors + 10, disk_sectors + 20),
	    gpt_partition(3000, 2999), gpt_partition(0, 10),
	    gpt_partition(disk_sectors - 10, disk_sectors + 100),
	    gpt_partition(4000, 4100)});
	Read r(disk);
	ASSERT_TRUE(r.ok);
	EXPECT_TRUE(r.table.damaged);
	EXPECT_EQ(r.spans, (std::vector<Span>{{64, 1440},
	    {disk_sectors - 10, 10}, {4000, 101}}));
	EXPECT_TRUE(r.table.partitions[1].cut);
}

// 100,000 entries, as a header may say: the CRC is checked over all of
// them, in pieces, and the used ones are the partitions.
TEST(Partitions, GptOfAHundredThousandEntries)
{
	Bytes disk(size_t{disk_sectors} * 512 * 2);
	std::vector<GptPartition> parts;
	for (uint64_t i = 0; i < 2000; i++)
		parts.push_back(gpt_partition(26000 + i * 3, 26000 + i * 3 + 1));
	put_gpt(disk, parts, 100000, false);
	Read r(disk);
	ASSERT_TRUE(r.ok);
	EXPECT_FALSE(r.table.damaged);
	ASSERT_EQ(r.spans.size(), 2000u);
	EXPECT_EQ(r.spans[1999], (Span{26000 + 1999 * 3, 2}));
}

TEST(Partitions, DisksWithoutATable)
{
	Bytes zeros(size_t{disk_sectors} * 512);
	Bytes image = floppy(0);
	Bytes cut = mbr_disk();
	cut.resize(300);
	for (const Bytes *disk : {&zeros, &image, &cut}) {
		Read r(*disk);
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.table.scheme, PartitionScheme::none);
	}
	Bytes flags = mbr_disk();
	flags[446] = 0x81;
	EXPECT_FALSE(partitions_probe(flags.data(), flags.size()));
	EXPECT_TRUE(partitions_probe(mbr_disk().data(), 512));
}
