#pragma once
// The variable store of TP2 scripts: one table of named values, each a
// signed 32-bit integer or a text, with local bindings that hide a value for a
// while, and %name% substitution into texts.
//
// Keys: variables set by TP2 code live under "%name%" (the percent signs belong
// to the key), so substitution reaches them; the predefined offset names and
// QUENK_VER live under their bare names, reached only by the value evaluator.
// Integers wrap around at 32 bits: a text read as an integer keeps its low 32
// bits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Var {

struct Var_int32 {
    std::int32_t v;
};
struct Var_string {
    std::string s;
};
using var_value = std::variant<Var_int32, Var_string>;

struct key_hash {
    using is_transparent = void;
    // FNV-1a: keys are short names, where it beats a general byte hash.
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : s) {
            h = (h ^ c) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};
// Each key's bindings, the newest last.
using table = std::unordered_map<std::string, std::vector<var_value>, key_hash, std::equal_to<>>;

// The variables of one run, owned by the driver's run (Main::run::vars) and
// handed down through what each caller holds: the patch engine's state, a
// patch's context, an action's run, the evaluator's environment. Tests make
// their own.
class store {
public:
    // Seeded with the predefined names; the platform variables follow
    // (Arch2::associate_these).
    store();
    // Handed by reference: a copy would take sets that the run never sees.
    store(const store&) = delete;
    store& operator=(const store&) = delete;
    store(store&&) = default;
    store& operator=(store&&) = default;

    // Back to the state after construction.
    void reset();

    // The newest binding of %name% becomes the value (added when there is none).
    void set_int32(const std::string& name, std::int32_t v);
    void set_string(const std::string& name, const std::string& s);
    // A new binding of %name% that hides the current one until remove_local.
    void add_local_int32(const std::string& name, std::int32_t v);
    void add_local_string(const std::string& name, const std::string& s);
    // Removes the newest binding of %name%; nothing when unbound.
    void remove_local(const std::string& name);

    // The text with each reference %x% (one or more characters other than '%'
    // between two percent signs) replaced by the value under the key "%x%": a
    // text as it is, an integer in decimal; an unbound reference stays. One pass
    // from the left, replacements are not scanned again.
    std::string get_string(const std::string& text) const;
    // The same, reusing text's storage: no allocation when there is no '%'.
    std::string get_string(std::string&& text) const;
    // The same without allocating when nothing is replaced: the result is a view
    // of text itself, or of buffer (which must not hold text) after a
    // replacement.
    std::string_view substitute(std::string_view text, std::string& buffer) const;

    // The value under the key itself ("%name%" or a bare name). An integer as it
    // is; a text read as a 32-bit integer (decimal, 0x, 0o or 0b, underscores
    // allowed), Failure("int_of_string") when it is none. Not_found when unbound.
    std::int32_t get_int32(std::string_view key) const;
    // The value under the key as a text; integers in decimal. Not_found when
    // unbound.
    std::string get_string_exact(std::string_view key) const;
    // The newest value under the key, or null.
    const var_value* find(std::string_view key) const;
    bool is_set(std::string_view key) const { return find(key) != nullptr; }

    // The newest binding of the bare name becomes the integer.
    void assoc(const std::string& name, std::int32_t n);
    // Binds the predefined offset names and QUENK_VER.
    void all_the_assoc();
    // Removes every binding, locals and predefined names included.
    void clear_var();

    // The whole table, for the evaluator's listing operations.
    const table& variables() const { return variables_; }

    // "--debug-assign": a trace line for every assignment and substitution.
    bool debug_assign() const { return debug_assign_; }
    void set_debug_assign(bool on) { debug_assign_ = on; }

    // The values of argv[0], argv[1], ... as the installer kept them once per
    // run.
    std::optional<std::vector<std::string>>& saved_argv() { return saved_argv_; }

private:
    void bind_newest(const std::string& key, var_value v);
    void trace_get(std::string_view text, std::string_view result) const;

    table variables_ = table(255);
    bool debug_assign_ = false;
    std::optional<std::vector<std::string>> saved_argv_;
};

}  // namespace Var
