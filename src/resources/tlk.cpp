#include "resources/tlk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/res_io.h"

namespace Tlk {

const tlk_entry blank_entry{};

namespace {

constexpr long long header_size = 18;
constexpr long long entry_size = 26;

// The fixed fields of one entry; the text is filled in by the reader.
tlk_entry entry_fields(std::string_view e, long long& text_off, long long& text_len) {
    Util::byte_reader r(e);
    tlk_entry out;
    out.flags = r.u16();
    out.sound = r.text(8);
    out.volume = r.i32();
    out.pitch = r.i32();
    text_off = r.i32();
    text_len = r.i32();
    return out;
}

// n entries at 18 must lie inside the file before any is allocated.
void check_count(long long n, long long file_size) {
    if (n < 0 || n > (file_size - header_size) / entry_size) {
        throw Util::Invalid_argument("index out of bounds");
    }
}

void finish(const std::string& path, table& t) {
    Util::log_or_print("[%s] %d string entries\n", path.c_str(), static_cast<int>(t.size()));
    if (t.empty()) {
        Util::log_or_print("[%s] creating default entry #0\n", path.c_str());
        tlk_entry e;
        e.text = "<NO TEXT>";
        t.push_back(std::move(e));
    }
}

}  // namespace

table load_tlk(const std::string& path) {
    std::string p = Util::slashes(path);
    struct stat sb;
    if (::stat(p.c_str(), &sb) != 0) {
        Util::raise_sys_error(p);
    }
    long long size = static_cast<long long>(sb.st_size);
    if (size < 8) {
        Util::failwith("not a valid TLK file (too small)");
    }
    if (size > max_whole_file) {
        return load_big_slow_tlk(path);
    }
    return load_small_fast_tlk(path);
}

decoded decode_tlk(const std::string& path, std::string_view buf, bool strict,
                   bool& past_signature) {
    past_signature = false;
    if (buf.size() < 8 || buf.substr(0, 8) != "TLK V1  ") {
        Util::failwith("not a valid TLK file (wrong sig)");
    }
    past_signature = true;
    long long n = Util::int_of_str_off(buf, 10);
    long long s = Util::int_of_str_off(buf, 14);
    check_count(n, static_cast<long long>(buf.size()));
    decoded d;
    table& out = d.entries;
    out.reserve(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i) {
        long long off = 0;
        long long len = 0;
        out.push_back(entry_fields(
            buf.substr(static_cast<std::size_t>(header_size + entry_size * i), entry_size), off,
            len));
        if (len == 0) {
            continue;
        }
        if (!Util::in_range(buf.size(), s + off, len)) {
            if (strict) {
                long long pos = s + off;
                long long size = static_cast<long long>(buf.size());
                long long have = len < 0 || pos < 0 || pos > size ? 0 : std::min(len, size - pos);
                Util::failwith("read %lld of %lld bytes from [%s]", have, len, path.c_str());
            }
            d.notes.push_back(Util::sprintf("[%s] error with string entry %d: %d + %d %d %d\n",
                                            path.c_str(), static_cast<int>(i), static_cast<int>(s),
                                            static_cast<int>(off), static_cast<int>(len),
                                            static_cast<int>(buf.size())));
            continue;
        }
        out.back().text.assign(
            buf.substr(static_cast<std::size_t>(s + off), static_cast<std::size_t>(len)));
    }
    return d;
}

void finish_tlk(const std::string& path, const std::vector<std::string>& notes, table& t) {
    for (const std::string& note : notes) {
        Util::log_or_print("%s", note.c_str());
    }
    finish(path, t);
}

namespace {

table load_mapped(const std::string& path, bool strict) {
    std::unique_ptr<Res_io::mapped_file> data =
        Stats::time("load TLK", [&] { return std::make_unique<Res_io::mapped_file>(path); });
    Stats::timer t("unmarshal TLK");
    bool past_signature = false;
    try {
        decoded d = decode_tlk(path, data->bytes(), strict, past_signature);
        finish_tlk(path, d.notes, d.entries);
        return std::move(d.entries);
    } catch (...) {
        if (past_signature) {
            Util::log_and_print("ERROR unmarshaling TLK file [%s]", path.c_str());
        }
        throw;
    }
}

}  // namespace

table load_small_fast_tlk(const std::string& path) {
    return load_mapped(path, false);
}

// The file is mapped rather than read: the page cache serves the walk over
// entries and texts without a buffer of the file's size, and a text outside
// the file fails the load.
table load_big_slow_tlk(const std::string& path) {
    return load_mapped(path, true);
}

std::string marshal_tlk(const table& t) {
    std::size_t texts = 0;
    for (const tlk_entry& e : t) {
        texts += e.text.size();
    }
    long long n = static_cast<long long>(t.size());
    long long s = header_size + entry_size * n;
    if (s + static_cast<long long>(texts) > 0xFFFFFFFFLL) {
        Util::failwith("cannot write a TLK file larger than 4 GB");
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(s) + texts);
    out += "TLK V1  ";
    out += Util::str_of_short(0);
    out += Util::str_of_int(n);
    out += Util::str_of_int(s);
    long long off = 0;
    for (const tlk_entry& e : t) {
        out += Util::str_of_short(e.flags);
        out += Util::str_to_exact_size(e.sound, 8);
        out += Util::str_of_int(e.volume);
        out += Util::str_of_int(e.pitch);
        out += Util::str_of_int(off);
        out += Util::str_of_int(static_cast<long long>(e.text.size()));
        off += static_cast<long long>(e.text.size());
    }
    for (const tlk_entry& e : t) {
        out += e.text;
    }
    return out;
}

void save_tlk(const std::string& name, const table& t, const std::string& path) {
    {
        Stats::timer timer("marshal and save TLK");
        Util::out_file out = Util::open_for_writing(path, true);
        out.write(marshal_tlk(t));
        out.commit();
    }
    Util::log_and_print("[%s] created, %d string entries\n", name.c_str(),
                        static_cast<int>(t.size()));
}

namespace {

bool matches(const lse& l, const table& t, const table* female, std::size_t i) {
    if (i >= t.size() || t[i].text != l.lse_male || t[i].sound != l.lse_male_sound) {
        return false;
    }
    if (female == nullptr) {
        return true;
    }
    return i < female->size() && (*female)[i].text == l.lse_female &&
           (*female)[i].sound == l.lse_female_sound;
}

}  // namespace

std::uint64_t text_index::hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

void text_index::clear() {
    bindings_.clear();
    heads_.clear();
}

void text_index::reserve(std::size_t n) {
    bindings_.reserve(n);
    std::size_t slots = 16;
    while (slots < 2 * n) {
        slots *= 2;
    }
    if (slots > heads_.size()) {
        rehash(slots);
    }
}

std::size_t text_index::slot(std::uint64_t h) const {
    std::size_t mask = heads_.size() - 1;
    std::size_t i = static_cast<std::size_t>(h) & mask;
    while (heads_[i].newest >= 0 && heads_[i].hash != h) {
        i = (i + 1) & mask;
    }
    return i;
}

void text_index::rehash(std::size_t slots) {
    std::vector<head> old = std::move(heads_);
    heads_.assign(slots, head{});
    for (const head& e : old) {
        if (e.newest >= 0) {
            heads_[slot(e.hash)] = e;
        }
    }
}

void text_index::bind(std::string_view text, int strref) {
    if (2 * (bindings_.size() + 1) > heads_.size()) {
        rehash(std::max<std::size_t>(16, heads_.size() * 2));
    }
    std::uint64_t h = hash(text);
    head& e = heads_[slot(h)];
    bindings_.push_back({strref, e.newest});
    e.hash = h;
    e.newest = static_cast<int>(bindings_.size() - 1);
}

int find_string_fast(const lse& l, const table& t, const table* female, const text_index& index) {
    int found = -1;
    index.any_newest_first(l.lse_male, [&](int r) {
        if (r >= 0 && matches(l, t, female, static_cast<std::size_t>(r))) {
            found = r;
            return true;
        }
        return false;
    });
    if (found < 0) {
        throw Util::Not_found();
    }
    return found;
}

int find_string(const lse& l, const table& t, const table* female) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (matches(l, t, female, i)) {
            return static_cast<int>(i);
        }
    }
    throw Util::Not_found();
}

std::string quenk_quotify(const std::string& text) {
    if (text.find('~') == std::string::npos) {
        return "~" + text + "~";
    }
    if (text.find('"') == std::string::npos) {
        return "\"" + text + "\"";
    }
    if (text.find('%') == std::string::npos) {
        return "%" + text + "%";
    }
    // A text ending in a tilde would run into the closing delimiter and read
    // back shorter, with a stray tilde after it.
    if (text.find("~~~~~") == std::string::npos && text.back() != '~') {
        return "~~~~~" + text + "~~~~~";
    }
    throw Util::Failure("cannot put Quenk quotes around " + text);
}

std::string pretty_print_q(const table& t, long long strref, bool quote) {
    if (strref < 0 || strref >= static_cast<long long>(t.size())) {
        return Util::sprintf("<Invalid Strref %lld>", strref);
    }
    const tlk_entry& e = t[static_cast<std::size_t>(strref)];
    if (!quote) {
        return e.text;
    }
    std::string out = quenk_quotify(e.text);
    if (!e.sound.empty()) {
        out += " [" + e.sound + "]";
    }
    return out;
}

std::string one_line_pretty_print(const table& t, long long strref) {
    std::string s = pretty_print(t, strref);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

std::string pretty_print_opt(const table* t, long long strref) {
    return t == nullptr ? std::string() : pretty_print_q(*t, strref, true);
}

std::string short_print(const tlk_entry& e, long long n) {
    std::string text = e.text;
    if (static_cast<long long>(text.size()) > n) {
        text = text.substr(0, static_cast<std::size_t>(n > 3 ? n - 3 : 0)) + "...";
    }
    return quenk_quotify(text);
}

std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l) {
    tlk_entry male;
    male.flags = 7;
    male.sound = l.lse_male_sound;
    male.text = l.lse_male;
    tlk_entry female;
    female.flags = 7;
    female.sound = l.lse_female_sound;
    female.text = l.lse_female;
    return {std::move(male), std::move(female)};
}

}  // namespace Tlk
