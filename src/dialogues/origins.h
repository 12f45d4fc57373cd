#pragma once
// The origins of transitions: for each state a dialogue is entered at, the
// (source dialogue, source state, transition index) of every transition read
// that leads there, for the emitter's "// from:" lists. One object for the
// run (Main::run::origins), which the reads that record hand to the DLG
// readers (dlg.h) and the emissions read; entries are never removed.
//
// Kept small because a run that reads thousands of dialogues keeps every
// origin until it ends: the dialogue names once each, one 16-byte record per
// origin in the order of recording, each linked to the record before it for
// the same target, and an open-addressing table from (target name, target
// state) to the newest record of that target.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Dlg {

class origins {
public:
    // source from id_of.
    void add(std::string_view target, long long target_state, std::uint32_t source, long long state,
             long long trans) {
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
        }
        const std::uint64_t k = key(id_of(target), target_state);
        slot& s = slots_[slot_of(k)];
        if (s.newest == 0) {
            s.key = k;
            ++used_;
        }
        // State and transition numbers count records of 16 and 32 bytes in a
        // file held in memory, so they fit in 32 bits.
        records_.push_back({source, s.newest, static_cast<std::uint32_t>(state),
                            static_cast<std::uint32_t>(trans)});
        s.newest = static_cast<std::uint32_t>(records_.size());
    }

    // f(source, state, transition) for each origin of the target, newest first.
    template <class F>
    void each(const std::string& target, long long target_state, F&& f) const {
        std::uint32_t id = 0;
        if (slots_.empty() || !find_id(target, id)) {
            return;
        }
        for (std::uint32_t r = slots_[slot_of(key(id, target_state))].newest; r != 0;) {
            const record& x = records_[r - 1];
            f(x.source, names_[x.source], static_cast<long long>(x.state),
              static_cast<long long>(x.trans));
            r = x.previous;
        }
    }

    // Names come in runs (the transitions of a dialogue, the states printed
    // of one), so the last one is remembered.
    std::uint32_t id_of(std::string_view name) {
        if (last_ < names_.size() && names_[last_] == name) {
            return last_;
        }
        auto it = ids_.find(name);
        if (it == ids_.end()) {
            it = ids_.emplace(std::string(name), static_cast<std::uint32_t>(names_.size())).first;
            names_.emplace_back(name);
        }
        last_ = it->second;
        return it->second;
    }

private:
    struct record {
        std::uint32_t source;    // index into names_
        std::uint32_t previous;  // the record before it for the same target, 1-based; 0: none
        std::uint32_t state;
        std::uint32_t trans;
    };
    struct slot {
        std::uint64_t key = 0;
        std::uint32_t newest = 0;  // 1-based record index; 0: a free slot
    };

    static std::uint64_t key(std::uint32_t id, long long state) {
        // Target states are read as 32-bit values.
        return static_cast<std::uint64_t>(id) << 32 |
               static_cast<std::uint32_t>(static_cast<std::int32_t>(state));
    }

    bool find_id(const std::string& name, std::uint32_t& id) const {
        if (last_ < names_.size() && names_[last_] == name) {
            id = last_;
            return true;
        }
        auto it = ids_.find(name);
        if (it == ids_.end()) {
            return false;
        }
        last_ = id = it->second;
        return true;
    }

    // The slot holding k, or the free slot where it goes.
    std::size_t slot_of(std::uint64_t k) const {
        const std::size_t mask = slots_.size() - 1;
        std::uint64_t h = k * 0x9E3779B97F4A7C15ULL;
        std::size_t i = static_cast<std::size_t>(h ^ (h >> 32)) & mask;
        while (slots_[i].newest != 0 && slots_[i].key != k) {
            i = (i + 1) & mask;
        }
        return i;
    }

    void grow() {
        std::vector<slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : 2 * old.size(), slot{});
        for (const slot& s : old) {
            if (s.newest != 0) {
                slots_[slot_of(s.key)] = s;
            }
        }
    }

    // Looked up by views, without making a string of each name.
    struct name_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>()(s);
        }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t, name_hash, std::equal_to<>> ids_;
    mutable std::uint32_t last_ = 0;
    std::vector<record> records_;
    std::vector<slot> slots_;
    std::size_t used_ = 0;
};

struct from_origin {
    std::string dlg;
    long long state;
    long long trans;
    bool operator==(const from_origin&) const = default;
};
// The origins recorded for a state, newest first.
std::vector<from_origin> from_table_find_all(const origins& from, const std::string& dlg,
                                             long long state);
// The origins recorded for a state, newest first, an origin recorded more than
// once only where it was recorded last, into out (emptied first, so that a
// caller can keep one vector for every state). The names stay valid until the
// next dialogue is read into from.
struct origin_ref {
    const std::string* dlg;
    long long state;
    long long trans;
};
void origins_once(const origins& from, const std::string& dlg, long long state,
                  std::vector<origin_ref>& out);

}  // namespace Dlg
