/*
 * The banked-stick reader: the stride from the first bank after bank 0
 * that holds a volume, then each bank's boot sector.
 */
#include "volume/banked.h"

#include <algorithm>
#include <cerrno>

#include "volume/fat.h"
#include "volume/kinds.h"
#include "volume/parts.h"

namespace {

// The bytes of the volume of the boot sector, or 0 when it is none or
// its volume would not fit in a bank of stride.
int64_t
fitting_volume(const unsigned char *boot, int64_t stride)
{
	int64_t length = fat_boot_sector_volume(boot);
	return length <= stride ? length : 0;
}

int64_t
bank_volume(const Source &source, int64_t at, int64_t stride)
{
	unsigned char boot[boot_sector_length];
	if (!source_read_all(source, at, boot, sizeof boot))
		return 0;
	return fitting_volume(boot, stride);
}

// The stride of the stick: the smaller offset that is a multiple of a
// stride and holds a bank's volume decides it; 0 when none does.
int64_t
find_stride(const Source &source)
{
	const int64_t strides[] = {bank_stride_common, bank_stride_other};
	int k[] = {1, 1};
	auto open = [&](int i) {
		return k[i] < bank_limit && strides[i] * k[i] < source.size;
	};
	while (open(0) || open(1)) {
		int i = open(0) && (!open(1) ||
		    strides[0] * k[0] <= strides[1] * k[1]) ? 0 : 1;
		if (bank_volume(source, strides[i] * k[i], strides[i]) > 0)
			return strides[i];
		k[i]++;
	}
	return 0;
}

// Whether a stick's first sector is an empty bank's: no volume and no
// boot signature (which an MBR or a GPT's protective MBR holds).
bool
empty_bank(const unsigned char *boot)
{
	return fat_boot_sector_volume(boot) == 0 &&
	    !(boot[510] == 0x55 && boot[511] == 0xAA);
}

// The stride of a stick whose bank 000 is empty: the lower offset of
// bank 001 or 002, at either stride, that holds a volume; 0 when none.
int64_t
stride_after_empty(const Source &source)
{
	const struct {
		int64_t stride;
		int bank;
	} tried[] = {{bank_stride_common, 1}, {bank_stride_other, 1},
	    {bank_stride_common, 2}, {bank_stride_other, 2}};
	for (const auto &t : tried)
		if (t.stride * t.bank < source.size &&
		    bank_volume(source, t.stride * t.bank, t.stride) > 0)
			return t.stride;
	return 0;
}

}  // namespace

bool
banked_probe(const unsigned char *head, size_t n, int64_t size)
{
	return n >= boot_sector_length && size > bank_stride_common &&
	    (fitting_volume(head, bank_stride_common) > 0 || empty_bank(head));
}

bool
banked_open(const Source &source, BankedStick &stick)
{
	stick.banks.clear();
	stick.stride = 0;
	unsigned char boot[boot_sector_length];
	if (source.size < 0 || !source_read_all(source, 0, boot, sizeof boot))
		return false;
	if (fitting_volume(boot, bank_stride_common) > 0)
		stick.stride = find_stride(source);
	else if (empty_bank(boot))
		stick.stride = stride_after_empty(source);
	if (stick.stride == 0)
		return false;
	for (int n = 0; n < bank_limit; n++) {
		int64_t at = n * stick.stride;
		if (at >= source.size)
			break;
		int64_t length = bank_volume(source, at, stick.stride);
		if (length == 0)
			continue;
		Bank bank{n, at, length, false};
		if (source.size - at < length) {
			bank.length = source.size - at;
			bank.cut = true;
		}
		stick.banks.push_back(bank);
	}
	return true;
}

void
bank_name(int number, char name[4])
{
	name[0] = static_cast<char>('0' + number / 100 % 10);
	name[1] = static_cast<char>('0' + number / 10 % 10);
	name[2] = static_cast<char>('0' + number % 10);
	name[3] = '\0';
}

Source
bank_source(const Source &source, const Bank &bank)
{
	return source_part(source, bank.at, bank.length);
}

/*
 * Banked sticks as a kind: a folder of banks.
 */

extern const Kind banked_kind;

namespace {

std::shared_ptr<Volume>
open_stick(const Source &bytes, const SourceHead &, const char **,
    const char **)
{
	BankedStick stick;
	if (!banked_open(bytes, stick))
		return nullptr;
	std::shared_ptr<TableVolume> table = table_new(banked_kind, bytes);
	for (const Bank &bank : stick.banks) {
		char name[4];
		bank_name(bank.number, name);
		table_add(*table, name, bank.at, bank.length);
	}
	return table;
}

// A bank that the mask names, with none of its number listed, is empty.
Entered
enter_bank(Place &place, const std::string &name, Place &child,
    const std::string *child_path, const Opening &opening,
    PlaceTrouble &trouble)
{
	Entered how = table_enter_name(place, name, child, child_path,
	    opening, trouble);
	if (how == Entered::Unreadable && trouble.error == ENOENT &&
	    name.size() == 3 && std::all_of(name.begin(), name.end(),
	    [](char c) { return c >= '0' && c <= '9'; })) {
		trouble.reason = "bank " + name + " is empty";
		return Entered::BadImage;
	}
	return how;
}

Kind
banked_record()
{
	Kind kind = table_kind("banked stick", banked_probe, open_stick);
	kind.enter_name = enter_bank;
	return kind;
}

}  // namespace

const Kind banked_kind = banked_record();
