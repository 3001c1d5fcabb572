/*
 * The banked-stick reader against sticks of the fixture writer, written
 * as sparse files: the banks found, in order, at both strides, and the
 * bytes of each bank's volume those that went in.
 */
#include "volume/banked.h"

#include <gtest/gtest.h>

#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/temp_dir.h"

namespace {

// A floppy volume told apart from the others by its file's contents.
Bytes
floppy(int n, const ImageGeometry &geometry = floppy_1440k())
{
	return fat_image({image_file("BANK.PCG",
	    program_set_file({"Bank" + std::to_string(n)}))}, geometry);
}

Bytes
junk(size_t n, unsigned seed)
{
	Bytes b(n);
	for (size_t i = 0; i < n; i++)
		b[i] = static_cast<unsigned char>((i * 131 + seed * 17) >> 3);
	return b;
}

struct OpenStick {
	TempDir dir;
	FileHandle file = no_file;
	Source source{};
	BankedStick stick;
	bool ok = false;

	OpenStick(const std::vector<StickBank> &banks, int64_t stride,
	    int64_t size = 0)
	{
		write_banked_stick(dir.at("S.IMG"), banks, stride, size);
		file = file_open_read(dir.at("S.IMG").c_str());
		source = file_source(&file, file_size(file));
		ok = banked_open(source, stick);
	}
	~OpenStick() { file_close(file); }

	std::vector<int>
	numbers() const
	{
		std::vector<int> n;
		for (const Bank &b : stick.banks)
			n.push_back(b.number);
		return n;
	}

	Bytes
	bank_bytes(const Bank &bank) const
	{
		Source s = bank_source(source, bank);
		Bytes b(static_cast<size_t>(s.size));
		b.resize(source_read(s, 0, b.data(), b.size()));
		return b;
	}
};

}  // namespace

TEST(Banked, BanksAtBothStridesGiveTheirVolumes)
{
	for (int64_t stride : {bank_stride_common, bank_stride_other}) {
		SCOPED_TRACE(stride);
		std::vector<StickBank> banks = {{0, floppy(0)}, {1, floppy(1)},
		    {3, floppy(3, floppy_720k())}, {4, floppy(4)}};
		OpenStick s(banks, stride);
		ASSERT_TRUE(s.ok);
		EXPECT_EQ(s.stick.stride, stride);
		EXPECT_EQ(s.numbers(), (std::vector<int>{0, 1, 3, 4}));
		for (size_t i = 0; i < banks.size(); i++) {
			const Bank &b = s.stick.banks[i];
			EXPECT_EQ(b.at, banks[i].number * stride);
			EXPECT_FALSE(b.cut);
			EXPECT_TRUE(s.bank_bytes(b) == banks[i].bytes) << i;
		}
	}
}

// A volume may fill its bank to the last sector: 3,072 sectors at the
// 1,536 KiB stride are a bank, and a volume one sector longer fits none.
TEST(Banked, VolumeThatFillsItsBank)
{
	ImageGeometry full = floppy_1440k();
	full.total_sectors = 3072;
	std::vector<StickBank> banks = {{0, floppy(0, full)},
	    {1, floppy(1, full)}};
	ASSERT_EQ(static_cast<int64_t>(banks[0].bytes.size()),
	    bank_stride_common);
	{
		OpenStick s(banks, bank_stride_common);
		ASSERT_TRUE(s.ok);
		EXPECT_EQ(s.stick.stride, bank_stride_common);
		EXPECT_EQ(s.numbers(), (std::vector<int>{0, 1}));
		for (size_t i = 0; i < s.stick.banks.size(); i++) {
			EXPECT_FALSE(s.stick.banks[i].cut);
			EXPECT_TRUE(s.bank_bytes(s.stick.banks[i]) ==
			    banks[i].bytes) << i;
		}
	}
	full.total_sectors = 3073;
	banks[0].bytes = floppy(0, full);
	OpenStick over(banks, bank_stride_common);
	EXPECT_FALSE(over.ok);
}

TEST(Banked, StrideFoundPastEmptyBanks)
{
	for (int64_t stride : {bank_stride_common, bank_stride_other}) {
		SCOPED_TRACE(stride);
		OpenStick s({{0, floppy(0)}, {30, floppy(30)}, {31, floppy(31)}},
		    stride);
		ASSERT_TRUE(s.ok);
		EXPECT_EQ(s.stick.stride, stride);
		EXPECT_EQ(s.numbers(), (std::vector<int>{0, 30, 31}));
	}
}

TEST(Banked, ThousandBanksOfASparseStick)
{
	OpenStick s({{0, floppy(0)}, {500, floppy(500)}, {999, floppy(999)},
	    {1000, floppy(1000)}}, bank_stride_common);
	ASSERT_TRUE(s.ok);
	// A bank past 999 is none the emulator shows.
	EXPECT_EQ(s.numbers(), (std::vector<int>{0, 500, 999}));
	EXPECT_TRUE(s.bank_bytes(s.stick.banks[2]) == floppy(999));
	char name[4];
	bank_name(s.stick.banks[1].number, name);
	EXPECT_STREQ(name, "500");
	bank_name(7, name);
	EXPECT_STREQ(name, "007");
}

TEST(Banked, JunkBetweenBanksAndInEmptyOnes)
{
	int64_t stride = bank_stride_common;
	Bytes bank0 = floppy(0), bank2 = floppy(2);
	// Junk after each volume, up to the next bank; junk as bank 1 and
	// as bank 3; and a bank whose volume would not fit in its stride.
	Bytes tail = junk(static_cast<size_t>(stride) - bank0.size(), 1);
	Bytes with_tail = bank0;
	with_tail.insert(with_tail.end(), tail.begin(), tail.end());
	Bytes too_large = floppy(4, floppy_2880k());
	OpenStick s({{0, with_tail}, {1, junk(4096, 2)}, {2, bank2},
	    {3, junk(512, 3)}, {4, too_large}, {5, floppy(5)}}, stride);
	ASSERT_TRUE(s.ok);
	EXPECT_EQ(s.numbers(), (std::vector<int>{0, 2, 5}));
	EXPECT_TRUE(s.bank_bytes(s.stick.banks[0]) == bank0);
	EXPECT_TRUE(s.bank_bytes(s.stick.banks[1]) == bank2);
}

TEST(Banked, LastBankCutShort)
{
	int64_t stride = bank_stride_other;
	Bytes bank1 = floppy(1);
	OpenStick s({{0, floppy(0)}, {1, bank1}, {2, floppy(2)}}, stride,
	    2 * stride + 700000);
	ASSERT_TRUE(s.ok);
	ASSERT_EQ(s.numbers(), (std::vector<int>{0, 1, 2}));
	EXPECT_FALSE(s.stick.banks[1].cut);
	const Bank &last = s.stick.banks[2];
	EXPECT_TRUE(last.cut);
	EXPECT_EQ(last.length, 700000);
	Bytes expected = floppy(2);
	expected.resize(700000);
	EXPECT_TRUE(s.bank_bytes(last) == expected);
}

// A stick whose bank 000 is empty is known by bank 001 or 002, at
// either stride.
TEST(Banked, EmptyFirstBank)
{
	for (int64_t stride : {bank_stride_common, bank_stride_other})
		for (int first : {1, 2}) {
			SCOPED_TRACE(std::to_string(stride) + " " +
			    std::to_string(first));
			std::vector<StickBank> banks = {{0, Bytes(512, 0)}};
			for (int n = first; n < 5; n += 2)
				banks.push_back({n, floppy(n)});
			OpenStick s(banks, stride);
			ASSERT_TRUE(s.ok);
			EXPECT_EQ(s.stick.stride, stride);
			std::vector<int> held = {first, first + 2};
			EXPECT_EQ(s.numbers(), held);
			EXPECT_TRUE(banked_probe(banks[0].bytes.data(), 512,
			    5 * stride));
		}
}

TEST(Banked, FilesThatAreNoStick)
{
	Bytes mbr(512, 0);
	mbr[510] = 0x55;
	mbr[511] = 0xAA;
	struct Case {
		const char *what;
		std::vector<StickBank> banks;
		int64_t size;
	} cases[] = {
		{"a floppy image", {{0, floppy(0)}}, 0},
		{"a floppy image with room behind it", {{0, floppy(0)}},
		    3 * bank_stride_common},
		{"a volume larger than a bank", {{0, fat_image({},
		    fat16_volume(8))}, {1, floppy(1)}}, 0},
		{"an empty first bank, and none in 001 or 002", {{0, junk(512, 9)},
		    {3, floppy(1)}}, 0},
		{"an MBR, and a volume where bank 001 would be", {{0, mbr},
		    {1, floppy(1)}}, 0},
		{"nothing", {}, 5 * bank_stride_common},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		OpenStick s(c.banks, bank_stride_common, c.size);
		EXPECT_FALSE(s.ok);
	}
}

TEST(Banked, ProbeOverTheFirstBytes)
{
	Bytes bank = floppy(0);
	EXPECT_TRUE(banked_probe(bank.data(), 512, 2 * bank_stride_common));
	// One bank's room only, a sector cut short, a volume too large.
	EXPECT_FALSE(banked_probe(bank.data(), 512, bank_stride_common));
	EXPECT_FALSE(banked_probe(bank.data(), 511, 2 * bank_stride_common));
	Bytes large = fat_image({}, fat16_volume(8));
	EXPECT_FALSE(banked_probe(large.data(), 512, 8 << 20));
}
