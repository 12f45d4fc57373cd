#include "resources/tlk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"

namespace Tlk {

const tlk_entry blank_entry{};

// The bytes of a TLK file, copied into memory of our own: the file may be
// replaced or rewritten while the run goes on, and what was loaded must not
// change with it. Large copies get memory of their own (on huge pages where
// the system offers them), returned when the last table using it goes.
struct tlk_source {
    const char* data = nullptr;
    std::size_t size = 0;
    long long text_area = 0;  // S
    std::string copy;
    void* map = nullptr;
    std::size_t map_size = 0;

    std::string_view bytes() const { return {data, size}; }
    ~tlk_source() {
        if (map != nullptr) {
            ::munmap(map, map_size);
        }
    }
};

namespace {

constexpr long long header_size = 18;
constexpr long long entry_size = 26;
// Below this a copy is an ordinary string.
constexpr std::size_t own_map_min = std::size_t(1) << 20;

// Little-endian fields of entries whose whole range has been checked once
// against the file (check_count), so each read needs no test of its own.
std::uint32_t le32(const unsigned char* q) {
    return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16 |
           std::uint32_t(q[3]) << 24;
}
std::int32_t le_i32(const unsigned char* q) {
    return static_cast<std::int32_t>(le32(q));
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

// Reads fd to its end into s (size: the file's size when known).
void read_into(int fd, const std::string& name, tlk_source& s, std::size_t size_hint) {
    char* buf = nullptr;
    if (size_hint >= own_map_min) {
        void* m = ::mmap(nullptr, size_hint, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (m != MAP_FAILED) {
            // Advice that fails is harmless.
            ::madvise(m, size_hint, MADV_HUGEPAGE);
            s.map = m;
            s.map_size = size_hint;
            buf = static_cast<char*>(m);
        }
    }
    std::size_t got = 0;
    char small[65536];
    for (;;) {
        const bool into_map = buf != nullptr && got < s.map_size;
        char* to = into_map ? buf + got : small;
        std::size_t room = into_map ? s.map_size - got : sizeof small;
        ssize_t r = ::read(fd, to, room);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            int e = errno;
            ::close(fd);
            errno = e;
            Util::raise_sys_error(name);
        }
        if (r == 0) {
            break;
        }
        if (into_map) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (buf != nullptr) {
            // The file grew since its size was taken: everything goes to copy.
            s.copy.assign(buf, got);
            ::munmap(s.map, s.map_size);
            s.map = nullptr;
            s.map_size = 0;
            buf = nullptr;
        }
        s.copy.append(to, static_cast<std::size_t>(r));
    }
    if (buf != nullptr) {
        s.data = buf;
        s.size = got;
    } else {
        s.data = s.copy.data();
        s.size = s.copy.size();
    }
}

std::shared_ptr<tlk_source> read_source(const std::string& path) {
    std::string p = Util::slashes(path);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Util::raise_sys_error(p);
    }
    struct stat sb;
    std::size_t hint = 0;
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size > 0) {
        hint = static_cast<std::size_t>(sb.st_size);
    }
    auto src = std::make_shared<tlk_source>();
    read_into(fd, p, *src, hint);
    ::close(fd);
    return src;
}

// The table over src, once its header and every entry's text range have been
// checked (see decode_tlk).
decoded decode_source(const std::string& path, std::shared_ptr<tlk_source> src, bool strict,
                      bool& past_signature) {
    past_signature = false;
    std::string_view buf = src->bytes();
    if (buf.size() < 8 || buf.substr(0, 8) != "TLK V1  ") {
        Util::failwith("not a valid TLK file (wrong sig)");
    }
    past_signature = true;
    long long n = Util::int_of_str_off(buf, 10);
    long long s = Util::int_of_str_off(buf, 14);
    check_count(n, static_cast<long long>(buf.size()));
    src->text_area = s;
    decoded d;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(buf.data());
    for (long long i = 0; i < n; ++i) {
        // The entry lies inside the file (check_count); its text range is
        // checked here, once, so the entries decoded later need not fail.
        const unsigned char* e = base + header_size + entry_size * i;
        long long off = le_i32(e + 18);
        long long len = le_i32(e + 22);
        if (len == 0 || Util::in_range(buf.size(), s + off, len)) {
            continue;
        }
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
    }
    d.entries = table::of_source(std::move(src), static_cast<std::size_t>(n));
    return d;
}

}  // namespace

// --- table ---

table::table(std::size_t n, const tlk_entry& value) {
    resize(n, value);
}

table::table(std::initializer_list<tlk_entry> entries) {
    reserve(entries.size());
    for (const tlk_entry& e : entries) {
        push_back(e);
    }
}

table::table(const table& o)
    : size_(o.size_), src_(o.src_), source_count_(o.source_count_), undecoded_(o.undecoded_) {
    blocks_.resize(o.blocks_.size());
    for (std::size_t b = 0; b < o.blocks_.size(); ++b) {
        if (o.blocks_[b]) {
            blocks_[b] = std::make_unique<tlk_entry[]>(block_size);
            std::size_t first = b * block_size;
            std::size_t n = std::min(block_size, size_ - first);
            std::copy(o.blocks_[b].get(), o.blocks_[b].get() + n, blocks_[b].get());
        }
    }
}

table::table(table&& o) noexcept {
    swap(o);
}

table& table::operator=(const table& o) {
    if (this != &o) {
        table copy(o);
        swap(copy);
    }
    return *this;
}

table& table::operator=(table&& o) noexcept {
    if (this != &o) {
        table gone(std::move(o));
        swap(gone);
    }
    return *this;
}

table::~table() = default;

void table::swap(table& o) noexcept {
    blocks_.swap(o.blocks_);
    std::swap(size_, o.size_);
    src_.swap(o.src_);
    std::swap(source_count_, o.source_count_);
    std::swap(undecoded_, o.undecoded_);
}

table table::of_source(std::shared_ptr<const tlk_source> src, std::size_t n) {
    table t;
    t.size_ = n;
    t.blocks_.resize((n + block_size - 1) / block_size);
    t.undecoded_ = t.blocks_.size();
    t.source_count_ = n;
    if (n > 0) {
        t.src_ = std::move(src);
    }
    return t;
}

const tlk_entry& table::at(std::size_t i) const {
    if (i >= size_) {
        throw std::out_of_range("Tlk::table::at");
    }
    return (*this)[i];
}

tlk_entry& table::at(std::size_t i) {
    if (i >= size_) {
        throw std::out_of_range("Tlk::table::at");
    }
    return (*this)[i];
}

table::raw_fields table::source_entry(const tlk_source& src, std::size_t i) {
    std::string_view buf = src.bytes();
    const unsigned char* e = reinterpret_cast<const unsigned char*>(buf.data()) +
                             header_size + entry_size * static_cast<long long>(i);
    raw_fields r;
    r.flags = static_cast<int>(std::uint32_t(e[0]) | std::uint32_t(e[1]) << 8);
    const char* sound = reinterpret_cast<const char*>(e + 2);
    const void* nul = std::memchr(sound, 0, 8);
    r.sound = std::string_view(sound, nul != nullptr ? static_cast<const char*>(nul) - sound : 8);
    r.volume = le_i32(e + 10);
    r.pitch = le_i32(e + 14);
    long long off = le_i32(e + 18);
    long long len = le_i32(e + 22);
    long long pos = src.text_area + off;
    // A range outside the file was reported (or refused) at load: empty text.
    if (len != 0 && Util::in_range(buf.size(), pos, len)) {
        r.text = buf.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len));
    }
    return r;
}

tlk_entry* table::decode_block(std::size_t b) const {
    auto block = std::make_unique<tlk_entry[]>(block_size);
    std::size_t first = b * block_size;
    std::size_t last = std::min(std::min(first + block_size, size_), source_count_);
    for (std::size_t i = first; i < last; ++i) {
        raw_fields r = source_entry(*src_, i);
        tlk_entry& e = block[i - first];
        e.flags = r.flags;
        e.sound.assign(r.sound);
        e.volume = r.volume;
        e.pitch = r.pitch;
        e.text.assign(r.text);
    }
    blocks_[b] = std::move(block);
    if (first < source_count_ && --undecoded_ == 0) {
        // Every entry has its own copy now: the file's bytes may go.
        src_.reset();
        source_count_ = 0;
    }
    return blocks_[b].get();
}

tlk_entry& table::grow_one() {
    std::size_t b = size_ / block_size;
    if (b == blocks_.size()) {
        blocks_.push_back(std::make_unique<tlk_entry[]>(block_size));
    } else if (!blocks_[b]) {
        decode_block(b);
    }
    tlk_entry& e = blocks_[b][size_ % block_size];
    ++size_;
    return e;
}

void table::rotate_tail(std::size_t at, std::size_t old) {
    if (at >= old) {
        return;
    }
    // Rare (only appends are common): rotate entry by entry.
    iterator first = begin() + static_cast<difference_type>(at);
    iterator middle = begin() + static_cast<difference_type>(old);
    std::rotate(first, middle, end());
}

void table::forget_source_past(std::size_t n) {
    if (n >= source_count_) {
        return;
    }
    // Blocks wholly past n are dropped by the caller; the block holding n is
    // decoded first so its kept entries stay.
    if (n % block_size != 0 && !blocks_[n / block_size]) {
        decode_block(n / block_size);
    }
    std::size_t keep_blocks = (n + block_size - 1) / block_size;
    for (std::size_t b = keep_blocks; b < blocks_.size(); ++b) {
        if (!blocks_[b] && b * block_size < source_count_) {
            --undecoded_;
        }
    }
    source_count_ = n;
    if (undecoded_ == 0) {
        src_.reset();
        source_count_ = 0;
    }
}

void table::reserve(std::size_t n) {
    blocks_.reserve((n + block_size - 1) / block_size);
}

void table::resize(std::size_t n, const tlk_entry& value) {
    if (n < size_) {
        forget_source_past(n);
        blocks_.resize((n + block_size - 1) / block_size);
        // Entries past n in the last block are reset, as a vector would
        // construct them afresh when it grows again.
        if (n % block_size != 0 && blocks_.back()) {
            for (std::size_t i = n % block_size; i < block_size; ++i) {
                blocks_.back()[i] = tlk_entry{};
            }
        }
        size_ = n;
        return;
    }
    reserve(n);
    while (size_ < n) {
        grow_one() = value;
    }
}

void table::clear() {
    table gone;
    swap(gone);
}

bool operator==(const table& a, const table& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// --- loading ---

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

decoded decode_tlk(const std::string& path, bool strict, bool& past_signature) {
    past_signature = false;
    return decode_source(path, read_source(path), strict, past_signature);
}

void finish_tlk(const std::string& path, const std::vector<std::string>& notes, table& t) {
    for (const std::string& note : notes) {
        Util::log_or_print("%s", note.c_str());
    }
    finish(path, t);
}

namespace {

table load_read(const std::string& path, bool strict) {
    std::shared_ptr<tlk_source> src = Stats::time("load TLK", [&] { return read_source(path); });
    Stats::timer t("unmarshal TLK");
    bool past_signature = false;
    try {
        decoded d = decode_source(path, std::move(src), strict, past_signature);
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
    return load_read(path, false);
}

// The file is read whole, as the small one is (one read rather than two per
// entry), and a text outside the file fails the load.
table load_big_slow_tlk(const std::string& path) {
    return load_read(path, true);
}

std::string marshal_tlk(const table& t) {
    // Entries not decoded yet are written from the file's bytes as they are.
    std::size_t texts = 0;
    t.for_each_field([&](int, std::string_view, int, int, std::string_view text) {
        texts += text.size();
    });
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
    t.for_each_field([&](int flags, std::string_view sound, int volume, int pitch,
                         std::string_view text) {
        out += Util::str_of_short(flags);
        out += Util::str_to_exact_size(std::string(sound), 8);
        out += Util::str_of_int(volume);
        out += Util::str_of_int(pitch);
        out += Util::str_of_int(off);
        out += Util::str_of_int(static_cast<long long>(text.size()));
        off += static_cast<long long>(text.size());
    });
    t.for_each_field(
        [&](int, std::string_view, int, int, std::string_view text) { out += text; });
    return out;
}

void write_tlk(const table& t, const std::string& path, bool durable) {
    Stats::timer timer("marshal and save TLK");
    Util::out_file out = Util::open_for_writing(path, true);
    out.write(marshal_tlk(t));
    out.commit(durable);
}

void save_tlk(const std::string& name, const table& t, const std::string& path) {
    write_tlk(t, path, false);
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
    pending_.reset();
}

void text_index::reserve(std::size_t n) {
    settle();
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

void text_index::rehash(std::size_t slots) const {
    std::vector<head> old = std::move(heads_);
    heads_.assign(slots, head{});
    for (const head& e : old) {
        if (e.newest >= 0) {
            heads_[slot(e.hash)] = e;
        }
    }
}

void text_index::bind_hash(std::uint64_t h, int strref) const {
    if (2 * (bindings_.size() + 1) > heads_.size()) {
        rehash(std::max<std::size_t>(16, heads_.size() * 2));
    }
    head& e = heads_[slot(h)];
    bindings_.push_back({strref, e.newest});
    e.hash = h;
    e.newest = static_cast<int>(bindings_.size() - 1);
}

void text_index::bind(std::string_view text, int strref) {
    settle();
    bind_hash(hash(text), strref);
}

void text_index::bind_table(const table& t) {
    clear();
    auto p = std::make_shared<pending>();
    p->count = t.size();
    p->src = t.source();
    std::size_t blocks = (t.size() + table::block_size - 1) / table::block_size;
    p->from_source.assign(blocks, false);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::size_t first = b * table::block_size;
        if (!t.is_decoded(first)) {
            p->from_source[b] = true;
            continue;
        }
        // Decoded entries may change after this: their texts count as they
        // are now.
        if (p->hashes.empty()) {
            p->hashes.resize(t.size());
        }
        std::size_t last = std::min(first + table::block_size, t.size());
        for (std::size_t i = first; i < last; ++i) {
            p->hashes[i] = hash(t[i].text);
        }
    }
    pending_ = std::move(p);
}

void text_index::bind_pending() const {
    std::shared_ptr<const pending> p = std::move(pending_);
    pending_.reset();
    std::size_t slots = 16;
    while (slots < 2 * (bindings_.size() + p->count)) {
        slots *= 2;
    }
    bindings_.reserve(bindings_.size() + p->count);
    if (slots > heads_.size()) {
        rehash(slots);
    }
    for (std::size_t i = 0; i < p->count; ++i) {
        std::uint64_t h = p->from_source[i / table::block_size]
                              ? hash(table::source_entry(*p->src, i).text)
                              : p->hashes[i];
        bind_hash(h, static_cast<int>(i));
    }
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
    // The male fields first, read in place (a scan decodes nothing); the
    // female entry only where they match.
    auto male = [&](int, std::string_view sound, int, int, std::string_view text) {
        return text == l.lse_male && sound == l.lse_male_sound;
    };
    for (std::size_t i = t.find_if_fields(0, male); i < t.size();
         i = t.find_if_fields(i + 1, male)) {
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
