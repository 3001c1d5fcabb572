/*
 * The HFE decoder against the fixture writer's MFM encoder, and against
 * MAME's floptool, which reads the encoder's files back to the image:
 * the volume's bytes are the floppy's, sector by sector, and every
 * sector that cannot be had is reported for the bytes it covers.
 */
#include "volume/hfe.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

#include "common/bytes.h"
#include "tests/fixture_image.h"
#include "tests/fixture_stick.h"
#include "tests/temp_dir.h"

namespace {

// An image whose every sector differs from every other: a FAT volume of
// the examples' kind where the shape holds one, the rest numbered.
Bytes
numbered_image(const FloppyShape &shape)
{
	size_t size = static_cast<size_t>(shape.cylinders) * shape.heads *
	    shape.sectors * 512;
	Bytes image(size);
	for (size_t i = 0; i < size; i++)
		image[i] = static_cast<unsigned char>(i / 512 * 7 + i % 251);
	return image;
}

struct OpenHfe {
	Bytes file;
	HfeDisk disk;
	bool ok;

	explicit OpenHfe(Bytes bytes)
	    : file(std::move(bytes)),
	      ok(hfe_open(disk, memory_source(file.data(), file.size())))
	{
	}

	Bytes
	volume() const
	{
		Bytes out(static_cast<size_t>(disk.size));
		out.resize(hfe_read(disk, 0, out.data(), out.size()));
		return out;
	}

	std::vector<ByteRange>
	damage() const
	{
		std::vector<ByteRange> d;
		hfe_damage(disk, 0, disk.size, d);
		return d;
	}
};

constexpr FloppyShape small_shape{4, 2, 9, 250};

// The sectors of small_shape's tracks, each as floppy_track gives it,
// for a test to change before they are encoded.
struct Tracks {
	Bytes image = numbered_image(small_shape);
	std::vector<std::vector<MfmSector>> sides;

	Tracks()
	{
		for (int c = 0; c < small_shape.cylinders; c++)
			for (int h = 0; h < small_shape.heads; h++)
				sides.push_back(floppy_track(image, small_shape, c,
				    h));
	}

	std::vector<MfmSector> &
	at(int c, int h)
	{
		return sides[static_cast<size_t>(c * small_shape.heads + h)];
	}

	Bytes
	file(bool v3 = false) const
	{
		std::vector<Bytes> cells;
		for (const auto &s : sides)
			cells.push_back(mfm_track(s, small_shape));
		return hfe_file(cells, small_shape, v3);
	}
};

// Where sector r (from 1) of cylinder c, head h lies in small_shape.
ByteRange
sector_range(int c, int h, int r)
{
	return {((int64_t{c} * 2 + h) * 9 + r - 1) * 512, 512};
}

}  // namespace

void
PrintTo(const ByteRange &r, std::ostream *out)
{
	*out << r.at << "+" << r.length;
}

TEST(Hfe, VolumeIsTheImageThatWentIn)
{
	struct Case {
		FloppyShape shape;
		bool v3;
	} cases[] = {
		{shape_720k(), false}, {shape_1440k(), false},
		{shape_720k(), true}, {shape_1440k(), true},
		{{40, 1, 9, 250}, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.shape.sectors) + " sectors, " +
		    std::to_string(c.shape.heads) + " heads, v" +
		    (c.v3 ? "3" : "1"));
		Bytes image = numbered_image(c.shape);
		OpenHfe hfe(hfe_from_image(image, c.shape, c.v3));
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.disk.v3, c.v3);
		EXPECT_EQ(hfe.disk.sectors_per_track, c.shape.sectors);
		EXPECT_EQ(hfe.disk.heads, c.shape.heads);
		EXPECT_EQ(hfe.disk.size, static_cast<int64_t>(image.size()));
		EXPECT_TRUE(hfe.volume() == image);
		EXPECT_TRUE(hfe.damage().empty());
	}
}

TEST(Hfe, FatImageReadsThroughASource)
{
	Bytes image = fat_image({image_file("A.PCG", program_set_file({"X"}))},
	    floppy_720k());
	OpenHfe hfe(hfe_from_image(image, shape_720k()));
	ASSERT_TRUE(hfe.ok);
	Source s = hfe_source(hfe.disk);
	EXPECT_EQ(s.size, static_cast<int64_t>(image.size()));
	// A read across sectors and tracks, from the middle of one.
	Bytes part(9000);
	ASSERT_TRUE(source_read_all(s, 4000, part.data(), part.size()));
	EXPECT_TRUE(std::equal(part.begin(), part.end(), image.begin() + 4000));
	EXPECT_EQ(source_read(s, s.size - 10, part.data(), 100), 10u);
}

TEST(Hfe, OnlyWhatAReadNeedsIsReadAndDecoded)
{
	Bytes image = numbered_image(shape_1440k());
	Bytes file = hfe_from_image(image, shape_1440k());
	OpenHfe hfe(file);
	ASSERT_TRUE(hfe.ok);
	// Every side, for the geometry: each searched round once for its
	// marks, the file read once, and no sector's data decoded.
	HfeWork opened = hfe_work(hfe.disk);
	EXPECT_EQ(opened.sides_searched, 160u);
	EXPECT_EQ(opened.sectors_decoded, 0u);
	int64_t track = static_cast<int64_t>(file.size() - 512) / 80;
	EXPECT_LE(opened.bytes_read, static_cast<int64_t>(file.size()));
	// The last sector of 40/1 and the first of 41/0: their data decoded,
	// the blocks of two tracks read again, no side searched again.
	unsigned char b[600];
	int64_t at = (int64_t{40} * 2 + 1) * 18 * 512 + 17 * 512 + 100;
	ASSERT_EQ(hfe_read(hfe.disk, at, b, sizeof b), sizeof b);
	EXPECT_TRUE(std::equal(b, b + sizeof b, image.begin() + at));
	HfeWork read = hfe_work(hfe.disk);
	EXPECT_EQ(read.sides_searched, 160u);
	EXPECT_EQ(read.sectors_decoded, 2u);
	EXPECT_LE(read.bytes_read - opened.bytes_read, track * 2);
	// Read again: nothing more.
	ASSERT_EQ(hfe_read(hfe.disk, at, b, sizeof b), sizeof b);
	HfeWork again = hfe_work(hfe.disk);
	EXPECT_EQ(again.sides_searched, read.sides_searched);
	EXPECT_EQ(again.sectors_decoded, read.sectors_decoded);
	EXPECT_EQ(again.bytes_read, read.bytes_read);
}

// MAME's floptool reads the encoder's HFE files, v1 and v3, back to the
// same image.
TEST(Hfe, FloptoolReadsTheEncodersFilesBackToTheImage)
{
#ifdef _WIN32
	GTEST_SKIP() << "floptool is a POSIX tool here";
#else
	if (std::system("command -v floptool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "floptool (Debian's mame-tools) is not installed";
	for (int form = 0; form < 4; form++) {
		FloppyShape shape = form % 2 ? shape_1440k() : shape_720k();
		bool v3 = form >= 2;
		SCOPED_TRACE(std::to_string(shape.sectors) + (v3 ? " v3" : " v1"));
		TempDir dir;
		Bytes image = fat_image({image_file("A.PCG",
		    program_set_file({"X"}))}, shape.sectors == 9 ?
		    floppy_720k() : floppy_1440k());
		Bytes numbered = numbered_image(shape);
		std::copy(image.begin(), image.end(), numbered.begin());
		dir.write("D.HFE", hfe_from_image(numbered, shape, v3));
		std::string command = "floptool flopconvert hfe pc " +
		    dir.at("D.HFE") + " " + dir.at("D.IMG") + " >/dev/null 2>&1";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
		EXPECT_TRUE(read_file(dir.at("D.IMG")) == numbered);
	}
#endif
}

// v3's skips may stand anywhere in a track, inside a sector's ID or data
// too: the cells of a byte that come through F3 5 and then F3 3 are the
// track's, for the count is bit-reversed as the whole stream is, and the
// cells skipped are the first of the byte after it.
TEST(Hfe, V3SkipsInsideSectors)
{
	Tracks t;
	// In MFM bytes of 16 cells: sector 1's data starts 206 into the
	// track, sector 3's number 146 + 2 * 658 + 18.  The stream's bytes
	// start at cell 69 + 8k after the first gap's skip, and two skips
	// of 8 cells together keep them there.
	const size_t data_byte = 16 * (206 + 100);
	const size_t number = 16 * (146 + 2 * 658 + 18);
	std::map<size_t, std::vector<V3Skip>> skips = {
		{2, {{data_byte + 5, 5}, {data_byte + 8, 3},
		    {number + 5, 5}, {number + 8, 3}}},
		{7, {{data_byte + 13, 3}, {data_byte + 18, 6}}},
	};
	std::vector<Bytes> cells;
	for (const auto &side : t.sides)
		cells.push_back(mfm_track(side, small_shape));
	Bytes file = hfe_file(cells, small_shape, true, skips);
	OpenHfe hfe(file);
	ASSERT_TRUE(hfe.ok);
	EXPECT_EQ(hfe.damage(), std::vector<ByteRange>{});
	EXPECT_TRUE(hfe.volume() == t.image);
}

TEST(Hfe, DamagedSectorsAreReportedForTheirBytes)
{
	struct Case {
		const char *what;
		void (*spoil)(Tracks &);
		std::vector<ByteRange> damaged;
	} cases[] = {
		{"a data CRC that never fits", [](Tracks &t) {
			t.at(1, 0)[4].bad_data_crc = true;
		}, {sector_range(1, 0, 5)}},
		{"an ID CRC that does not fit", [](Tracks &t) {
			t.at(2, 1)[0].bad_id_crc = true;
		}, {sector_range(2, 1, 1)}},
		{"size code 7", [](Tracks &t) {
			t.at(3, 0)[2].n = 7;
		}, {sector_range(3, 0, 3)}},
		{"size code 1, a sector of 256 bytes", [](Tracks &t) {
			t.at(3, 1)[5].n = 1;
		}, {sector_range(3, 1, 6)}},
		{"size code 3, a sector of 1,024 bytes", [](Tracks &t) {
			t.at(2, 0)[6].n = 3;
		}, {sector_range(2, 0, 7)}},
		{"on side 1, an ID of head 0", [](Tracks &t) {
			t.at(1, 1)[2].h = 0;
		}, {sector_range(1, 1, 3)}},
		{"on side 0, an ID of head 1", [](Tracks &t) {
			t.at(2, 0)[7].h = 1;
		}, {sector_range(2, 0, 8)}},
		{"an ID of another cylinder", [](Tracks &t) {
			t.at(1, 1)[8].c = 2;
		}, {sector_range(1, 1, 9)}},
		{"a track with no sync", [](Tracks &t) {
			t.at(2, 0).clear();
		}, {{sector_range(2, 0, 1).at, 9 * 512}}},
		{"a repeated number, the first copy whole", [](Tracks &t) {
			MfmSector copy = t.at(1, 0)[0];
			copy.data.assign(512, 0xEE);
			t.at(1, 0)[3] = copy;
		}, {sector_range(1, 0, 4)}},
		{"a repeated number, the first copy damaged", [](Tracks &t) {
			MfmSector copy = t.at(1, 0)[0];
			t.at(1, 0)[0].bad_data_crc = true;
			t.at(1, 0)[0].data.assign(512, 0xEE);
			t.at(1, 0).push_back(copy);
		}, {}},
		{"a deleted-data mark", [](Tracks &t) {
			t.at(0, 1)[1].mark = 0xF8;
		}, {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Tracks t;
		c.spoil(t);
		OpenHfe hfe(t.file());
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.disk.size, static_cast<int64_t>(t.image.size()));
		EXPECT_EQ(hfe.damage(), c.damaged);
		Bytes volume = hfe.volume();
		Bytes expected = t.image;
		for (const ByteRange &r : c.damaged)
			std::fill(expected.begin() + r.at,
			    expected.begin() + r.at + r.length, 0);
		EXPECT_TRUE(volume == expected);
	}
}

// A track is a circle: sectors in any order, and a sector, or its sync,
// across the point where the track's bytes begin.
TEST(Hfe, TracksAreCircular)
{
	Tracks t;
	std::reverse(t.at(1, 1).begin(), t.at(1, 1).end());
	std::vector<Bytes> cells;
	for (const auto &side : t.sides)
		cells.push_back(mfm_track(side, small_shape));
	// In MFM bytes, two of the stream's each: the index mark and its gaps
	// take 146, each sector 658, its data starting 60 into it, the second
	// A1 of its ID 13.  Cylinder 2 begins inside sector 3's data,
	// cylinder 3 inside the sync of sector 1's ID, half a byte in.
	const size_t sector_3_data = 146 + 2 * 658 + 60 + 200;
	const size_t sector_1_sync = 146 + 13;
	const size_t starts[] = {0, 0, 0, 0, 2 * sector_3_data,
	    2 * sector_3_data, 2 * sector_1_sync + 1, 2 * sector_1_sync + 1};
	for (size_t i = 0; i < cells.size(); i++)
		std::rotate(cells[i].begin(), cells[i].begin() +
		    static_cast<long>(starts[i]), cells[i].end());
	OpenHfe hfe(hfe_file(cells, small_shape));
	ASSERT_TRUE(hfe.ok);
	EXPECT_EQ(hfe.damage(), std::vector<ByteRange>{});
	EXPECT_TRUE(hfe.volume() == t.image);
	// Read a sector at a time in an order that jumps between sides and
	// back, so that each side is searched on from where it stopped.
	OpenHfe again(hfe_file(cells, small_shape));
	size_t sectors = t.image.size() / 512;
	for (size_t k = 0; k < sectors; k++) {
		size_t s = k * 7 % sectors;
		unsigned char b[512];
		ASSERT_EQ(hfe_read(again.disk, static_cast<int64_t>(s * 512), b,
		    sizeof b), sizeof b);
		EXPECT_TRUE(std::equal(b, b + sizeof b, t.image.begin() +
		    static_cast<long>(s * 512))) << "sector " << s;
	}
	EXPECT_EQ(hfe_work(again.disk).sectors_decoded, sectors);
}

// Data that holds the bytes of marks, A1 A1 A1 FE and A1 A1 A1 FB, or
// long runs of A1 and of 00, finds no mark of its own.
TEST(Hfe, DataThatLooksLikeMarks)
{
	Bytes image = numbered_image(small_shape);
	const unsigned char pattern[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2,
	    0xA1, 0xA1, 0xA1, 0xFB};
	for (size_t i = 0; i < image.size(); i++)
		image[i] = i / 512 % 3 == 0 ? pattern[i % sizeof pattern] :
		    i / 512 % 3 == 1 ? 0xA1 : 0x00;
	OpenHfe hfe(hfe_from_image(image, small_shape));
	ASSERT_TRUE(hfe.ok);
	EXPECT_EQ(hfe.damage(), std::vector<ByteRange>{});
	EXPECT_TRUE(hfe.volume() == image);
}

TEST(Hfe, DamageIsCutToTheRangeAsked)
{
	Tracks t;
	t.at(1, 0)[4].bad_data_crc = true;
	t.at(1, 0)[5].bad_data_crc = true;
	OpenHfe hfe(t.file());
	ASSERT_TRUE(hfe.ok);
	std::vector<ByteRange> d;
	ByteRange s = sector_range(1, 0, 5);
	hfe_damage(hfe.disk, s.at + 100, 700, d);
	EXPECT_EQ(d, (std::vector<ByteRange>{{s.at + 100, 700}}));
	hfe_damage(hfe.disk, 0, s.at, d);
	EXPECT_TRUE(d.empty());
}

// Through the volume a sector that cannot be read reads as zeros; through
// a file's source, a read ends where it begins.
TEST(Hfe, FileSourceEndsAtASectorThatCannotBeRead)
{
	Tracks t;
	t.at(1, 0)[4].bad_data_crc = true;
	OpenHfe hfe(t.file());
	ASSERT_TRUE(hfe.ok);
	ByteRange bad = sector_range(1, 0, 5);
	Bytes part(3 * 512);
	int64_t from = bad.at - 2 * 512 + 7;
	Source file = hfe_file_source(hfe.disk);
	EXPECT_EQ(source_read(file, from, part.data(), part.size()),
	    size_t{2 * 512 - 7});
	EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2 * 512 - 7,
	    t.image.begin() + from));
	EXPECT_EQ(source_read(file, bad.at, part.data(), part.size()), 0u);
	Source volume = hfe_source(hfe.disk);
	ASSERT_EQ(source_read(volume, from, part.data(), part.size()),
	    part.size());
	EXPECT_EQ(part[2 * 512 - 7], 0);
}

// Where the table puts each track is where it is read: cylinders 1 and
// 2 swapped in the file, and then the track of 2, now before 1's, grown
// a block into 1's, which makes it none.
TEST(Hfe, TracksInAnotherOrderThanTheirCylinders)
{
	Tracks t;
	Bytes file = t.file();
	swap_hfe_tracks(file, 1, 2);
	ASSERT_LT(get_word(&file[hfe_table_entry(2)]),
	    get_word(&file[hfe_table_entry(1)]));
	{
		OpenHfe hfe(file);
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.damage(), std::vector<ByteRange>{});
		EXPECT_TRUE(hfe.volume() == t.image);
	}
	size_t length = hfe_table_entry(2) + 2;
	put_word(file, length, static_cast<uint16_t>(get_word(&file[length]) +
	    512));
	OpenHfe hfe(file);
	ASSERT_TRUE(hfe.ok);
	ByteRange lost{sector_range(2, 0, 1).at, 18 * 512};
	EXPECT_EQ(hfe.damage(), std::vector<ByteRange>{lost});
	Bytes expected = t.image;
	std::fill_n(expected.begin() + lost.at, lost.length, 0);
	EXPECT_TRUE(hfe.volume() == expected);
}

TEST(Hfe, TrackTableThatLies)
{
	struct Case {
		const char *what;
		void (*spoil)(Bytes &);
		std::vector<ByteRange> damaged;
	} cases[] = {
		{"a track beyond the file", [](Bytes &f) {
			put_word(f, hfe_table_entry(3), 0xFFF0);
		}, {{sector_range(3, 0, 1).at, 18 * 512}}},
		{"a length beyond the file", [](Bytes &f) {
			put_word(f, hfe_table_entry(3) + 2, 0xFFFF);
		}, {}},
		{"a cylinder at another's track", [](Bytes &f) {
			put_word(f, hfe_table_entry(2), get_word(&f[hfe_table_entry(
			    1)]));
		}, {{sector_range(2, 0, 1).at, 18 * 512}}},
		{"a track over the blocks of the next two", [](Bytes &f) {
			put_word(f, hfe_table_entry(1) + 2, 0xFFFF);
		}, {{sector_range(2, 0, 1).at, 36 * 512}}},
		{"no track at all", [](Bytes &f) {
			put_long(f, hfe_table_entry(1), 0);
		}, {{sector_range(1, 0, 1).at, 18 * 512}}},
		{"a track of a few bytes", [](Bytes &f) {
			put_word(f, hfe_table_entry(1) + 2, 9);
		}, {{sector_range(1, 0, 1).at, 18 * 512}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Tracks t;
		Bytes file = t.file();
		c.spoil(file);
		OpenHfe hfe(file);
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.damage(), c.damaged);
	}
}

TEST(Hfe, FileCutShort)
{
	Tracks t;
	Bytes file = t.file();
	// Ten blocks into cylinder 3's track: 1,280 bytes of each side, the
	// index mark's gaps and sector 1 whole.
	size_t at = size_t{get_word(&file[hfe_table_entry(3)])} * 512;
	file.resize(at + 512 * 10);
	OpenHfe hfe(file);
	ASSERT_TRUE(hfe.ok);
	EXPECT_EQ(hfe.damage(), (std::vector<ByteRange>{
	    {sector_range(3, 0, 2).at, 8 * 512},
	    {sector_range(3, 1, 2).at, 8 * 512}}));
}

// The sectors a track are those most cylinders agree on: a stray sector
// beyond them is passed over and said, and a cylinder that cannot be read
// gives its sectors as missing, not another geometry.
TEST(Hfe, GeometryIsWhatMostCylindersAgreeOn)
{
	{
		Tracks t;
		MfmSector stray = t.at(0, 0).back();
		stray.r = static_cast<uint8_t>(small_shape.sectors + 1);
		t.at(0, 0).push_back(stray);
		OpenHfe hfe(t.file());
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.disk.sectors_per_track, small_shape.sectors);
		EXPECT_TRUE(hfe.disk.sectors_outside);
		EXPECT_EQ(hfe.volume(), t.image);
	}
	{
		Tracks t;
		Bytes file = t.file();
		put_long(file, hfe_table_entry(0), 0);
		OpenHfe hfe(file);
		ASSERT_TRUE(hfe.ok);
		EXPECT_EQ(hfe.disk.sectors_per_track, small_shape.sectors);
		EXPECT_FALSE(hfe.disk.sectors_outside);
		unsigned char b[1024];
		ASSERT_EQ(hfe_read(hfe.disk, 0, b, sizeof b), sizeof b);
		EXPECT_EQ(b[0], 0);
		EXPECT_EQ(hfe_take_missing(hfe.disk), 2u);
		EXPECT_EQ(hfe_take_missing(hfe.disk), 0u);
		int64_t cylinder = int64_t{small_shape.heads} * small_shape.sectors *
		    512;
		ASSERT_EQ(hfe_read(hfe.disk, cylinder, b, sizeof b), sizeof b);
		EXPECT_TRUE(std::equal(b, b + sizeof b, t.image.begin() + cylinder));
		EXPECT_EQ(hfe_take_missing(hfe.disk), 0u);
	}
}

TEST(Hfe, FilesThatAreNone)
{
	Tracks t;
	Bytes good = t.file();
	struct Case {
		const char *what;
		void (*spoil)(Bytes &);
	} cases[] = {
		{"another signature", [](Bytes &f) { f[3] = 'X'; }},
		{"no cylinders", [](Bytes &f) { f[9] = 0; }},
		{"three heads", [](Bytes &f) { f[10] = 3; }},
		{"cut inside the header", [](Bytes &f) { f.resize(100); }},
		{"the table beyond the file", [](Bytes &f) {
			put_word(f, 18, 0x7000);
		}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Bytes file = good;
		c.spoil(file);
		OpenHfe hfe(file);
		EXPECT_FALSE(hfe.ok);
	}
	EXPECT_TRUE(hfe_probe(good.data(), good.size()));
	EXPECT_FALSE(hfe_probe(good.data(), 10));
}
