#include "strings/trb.h"

#include <cstdint>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/fields.h"

namespace Dc {

namespace {

constexpr std::string_view trb_magic = "QTRB";
constexpr std::uint32_t trb_version = 1;
constexpr std::size_t trb_min_record = 17;

void put_u32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out += static_cast<char>((v >> (8 * k)) & 0xff);
    }
}
void put_i64(std::string& out, long long v) {
    const auto u = static_cast<unsigned long long>(v);
    put_u32(out, static_cast<std::uint32_t>(u & 0xffffffffu));
    put_u32(out, static_cast<std::uint32_t>(u >> 32));
}
void put_text(std::string& out, std::string_view t) {
    if (t.size() > 0xffffffffu) {
        throw Util::Failure("text too long for a TRB file");
    }
    put_u32(out, static_cast<std::uint32_t>(t.size()));
    out += t;
}
long long get_i64(Util::byte_reader& r) {
    const unsigned long long lo = r.u32();
    const unsigned long long hi = r.u32();
    return static_cast<long long>(lo | hi << 32);
}
std::string get_text(Util::byte_reader& r) {
    const std::uint32_t n = r.u32();
    return std::string(r.bytes(n));
}

}  // namespace

std::string trb_of_pairs(const trans_pairs& pairs) {
    std::string out(trb_magic);
    put_u32(out, trb_version);
    put_u32(out, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [n, s] : pairs) {
        put_i64(out, n);
        if (const auto* i = std::get_if<Dlg::Tlk_index>(&s)) {
            out += '\0';
            put_i64(out, i->index);
        } else if (const auto* l = std::get_if<Dlg::Local_string>(&s)) {
            out += '\1';
            put_text(out, l->lse.male());
            put_text(out, l->lse.male_sound());
            put_text(out, l->lse.female());
            put_text(out, l->lse.female_sound());
        } else {
            out += '\2';
            put_i64(out, std::get<Dlg::Trans_string>(s).number);
        }
    }
    return out;
}

trans_pairs pairs_of_trb(const std::string& bytes, const std::string& file) {
    auto bad = [&file](const char* why) {
        return Util::Failure("[" + file + "] is not a TRB file this program can read: " + why);
    };
    Util::byte_reader r(bytes);
    if (bytes.size() < 12 || r.bytes(4) != trb_magic) {
        throw bad("bad header");
    }
    if (r.u32() != trb_version) {
        throw bad("unknown version");
    }
    const std::uint32_t count = r.u32();
    if (count > r.left() / trb_min_record) {
        throw bad("more entries than the file can hold");
    }
    trans_pairs pairs;
    pairs.reserve(count);
    try {
        for (std::uint32_t k = 0; k < count; ++k) {
            const long long n = get_i64(r);
            switch (r.u8()) {
                case 0:
                    pairs.emplace_back(n, Dlg::Tlk_index{get_i64(r)});
                    break;
                case 1: {
                    Tlk::lse l;
                    l.lse_male = get_text(r);
                    l.lse_male_sound = get_text(r);
                    l.lse_female = get_text(r);
                    l.lse_female_sound = get_text(r);
                    pairs.emplace_back(n, Dlg::Local_string{std::move(l)});
                    break;
                }
                case 2:
                    pairs.emplace_back(n, Dlg::Trans_string{get_i64(r)});
                    break;
                default:
                    throw bad("unknown entry kind");
            }
        }
    } catch (const Util::Invalid_argument&) {
        throw bad("truncated");
    }
    if (r.left() != 0) {
        throw bad("bytes after the last entry");
    }
    return pairs;
}

}  // namespace Dc
