/*
 * Turns a translation list into the bytes of a TRB file and back. The writer appends the magic,
 * version and count, then one tagged record per pair. The reader takes the same fields in the same
 * order and accepts the bytes only if they end exactly after the last record, so a change of
 * layout has to be made on both sides.
 */
#include "strings/trb.h"

#include <cstdint>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/fields.h"

namespace Dc {

namespace {

constexpr std::string_view trb_magic = "QTRB";
constexpr std::uint32_t trb_version = 1;
// Eight bytes of number, one of kind and eight of value; a literal text takes 25 even when all
// four parts are empty.
constexpr std::size_t trb_min_record = 17;

void put_text(std::string& out, const std::string& t) {
    // The length is stored in 32 bits, so a longer text could not be read back.
    if (t.size() > 0xffffffffu) {
        throw Util::Failure("text too long for a TRB file");
    }
    Util::put_sized(out, t);
}

}  // namespace

std::string trb_of_pairs(const trans_pairs& pairs) {
    std::string out(trb_magic);
    Util::put_u32(out, trb_version);
    Util::put_u32(out, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [n, s] : pairs) {
        Util::put_i64(out, n);
        if (const auto* i = std::get_if<Dlg::Tlk_index>(&s)) {
            out += '\0';
            Util::put_i64(out, i->index);
        } else if (const auto* l = std::get_if<Dlg::Local_string>(&s)) {
            out += '\1';
            put_text(out, l->lse.lse_male);
            put_text(out, l->lse.lse_male_sound);
            put_text(out, l->lse.lse_female);
            put_text(out, l->lse.lse_female_sound);
        } else {
            out += '\2';
            Util::put_i64(out, std::get<Dlg::Trans_string>(s).number);
        }
    }
    return out;
}

trans_pairs pairs_of_trb(const std::string& bytes, const std::string& file) {
    auto bad = [&file](const char* why) {
        return Util::Failure("[" + file + "] is not a TRB file this program can read: " + why);
    };
    Util::byte_reader r(bytes);
    // The size is tested first, so the 12 header bytes are there to read outside the try below.
    if (bytes.size() < 12 || r.bytes(4) != trb_magic) {
        throw bad("bad header");
    }
    if (r.u32() != trb_version) {
        throw bad("unknown version");
    }
    const std::uint32_t count = r.u32();
    // With 34 bytes left a count of 2 passes and 3 does not, which keeps reserve() in proportion
    // to the file.
    if (count > r.left() / trb_min_record) {
        throw bad("more entries than the file can hold");
    }
    trans_pairs pairs;
    pairs.reserve(count);
    try {
        for (std::uint32_t k = 0; k < count; ++k) {
            const long long n = r.i64();
            switch (r.u8()) {
                case 0:
                    pairs.emplace_back(n, Dlg::Tlk_index{r.i64()});
                    break;
                case 1: {
                    Tlk::lse l;
                    l.lse_male = r.sized();
                    l.lse_male_sound = r.sized();
                    l.lse_female = r.sized();
                    l.lse_female_sound = r.sized();
                    pairs.emplace_back(n, Dlg::Local_string{std::move(l)});
                    break;
                }
                case 2:
                    pairs.emplace_back(n, Dlg::Trans_string{r.i64()});
                    break;
                default:
                    throw bad("unknown entry kind");
            }
        }
    } catch (const Util::Invalid_argument&) {
        // A record cut short is reported like the other faults, with the file's name.
        throw bad("truncated");
    }
    if (r.left() != 0) {
        throw bad("bytes after the last entry");
    }
    return pairs;
}

}  // namespace Dc
