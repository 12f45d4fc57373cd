/*
 * Keeps the variables of a run and replaces %name% references in text with their values. Each key
 * holds a list of values used as a stack: the newest is the one read, set replaces it, add_local
 * pushes another over it and remove_local takes it off again. Names passed to set and the local
 * methods get percent signs around them, so a reference found in a text is itself the lookup key.
 * The predefined names are stored bare through assoc, and the find and get methods that take a key
 * use it exactly as given.
 */
#include "foundation/var.h"

#include <charconv>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/version.h"

namespace Var {

namespace {

struct predefined {
    const char* name;
    std::int32_t value;
};

// Byte offsets of fields in the games' files: a creature's names, sound-set
// strings, portraits, scripts, death variable and dialogue; an item's
// descriptions; a store's name; an area's script. Seeded in this order.
constexpr predefined offsets[] = {
    {"AREA_CITY", 252},
    {"AREA_DAY", 260},
    {"AREA_DUNGEON", 256},
    {"AREA_FOREST", 248},
    {"AREA_NIGHT", 264},
    {"ATTACK1", 220},
    {"ATTACK2", 224},
    {"ATTACK3", 228},
    {"ATTACK4", 232},
    {"BATTLE_CRY1", 200},
    {"BATTLE_CRY2", 204},
    {"BATTLE_CRY3", 208},
    {"BATTLE_CRY4", 212},
    {"BATTLE_CRY5", 216},
    {"BIO", 460},
    {"BORED", 196},
    {"COMPLIMENT1", 352},
    {"COMPLIMENT2", 356},
    {"COMPLIMENT3", 360},
    {"CRITICAL_HIT", 424},
    {"CRITICAL_MISS", 428},
    {"DAMAGE", 236},
    {"DESC", 84},
    {"DIALOGUE_DEFAULT", 412},
    {"DIALOGUE_HOSTILE", 408},
    {"DYING", 240},
    {"EXISTANCE1", 444},
    {"EXISTANCE2", 448},
    {"EXISTANCE3", 452},
    {"EXISTANCE4", 456},
    {"EXISTANCE5", 460},
    {"HAPPY", 172},
    {"HURT", 244},
    {"IDENTIFIED_DESC", 84},
    {"INITIAL_MEETING", 164},
    {"INSULT", 340},
    {"INTERACTION1", 320},
    {"INTERACTION2", 324},
    {"INTERACTION3", 328},
    {"INTERACTION4", 332},
    {"INTERACTION5", 336},
    {"INVENTORY_FULL", 436},
    {"LEADER", 188},
    {"MISCELLANEOUS", 384},
    {"MORALE", 168},
    {"NAME1", 8},
    {"NAME2", 12},
    {"PICKED_POCKET", 440},
    {"REACT_TO_DIE_GENERAL", 376},
    {"REACT_TO_DIE_SPECIFIC", 380},
    {"RESPONSE_TO_COMPLIMENT2", 388},
    {"RESPONSE_TO_COMPLIMENT3", 392},
    {"RESPONSE_TO_INSULT1", 396},
    {"RESPONSE_TO_INSULT2", 400},
    {"RESPONSE_TO_INSULT3", 404},
    {"SELECT_ACTION1", 292},
    {"SELECT_ACTION2", 296},
    {"SELECT_ACTION3", 300},
    {"SELECT_ACTION4", 304},
    {"SELECT_ACTION5", 308},
    {"SELECT_ACTION6", 312},
    {"SELECT_ACTION7", 316},
    {"SELECT_COMMON1", 268},
    {"SELECT_COMMON2", 272},
    {"SELECT_COMMON3", 276},
    {"SELECT_COMMON4", 280},
    {"SELECT_COMMON5", 284},
    {"SELECT_COMMON6", 288},
    {"SELECT_RARE1", 416},
    {"SELECT_RARE2", 420},
    {"SPECIAL1", 364},
    {"SPECIAL2", 368},
    {"SPECIAL3", 372},
    {"TARGET_IMMUNE", 432},
    {"TIRED", 192},
    {"UNHAPPY_ANNOYED", 176},
    {"UNHAPPY_BREAKING", 184},
    {"UNHAPPY_SERIOUS", 180},
    {"UNIDENTIFIED_DESC", 80},
    {"HIDDEN_IN_SHADOWS", 444},
    {"SPELL_DISRUPTED", 448},
    {"SET_A_TRAP", 452},
    {"STORE_NAME", 12},
    {"SCRIPT_OVERRIDE", 584},
    {"SCRIPT_CLASS", 592},
    {"SCRIPT_RACE", 600},
    {"SCRIPT_GENERAL", 608},
    {"SCRIPT_DEFAULT", 616},
    {"DEATHVAR", 640},
    {"DIALOG", 716},
    {"AREA_SCRIPT", 148},
    {"SCRIPT_AREA", 148},
    {"PORTRAIT_SMALL", 52},
    {"PORTRAIT_LARGE", 60},
    {"DIALOG_DEFAULT", 412},
    {"DIALOG_HOSTILE", 408},
    {"UNHAPPY_BREAKING_POINT", 184},
};
// A guard against losing or adding a row unnoticed; change the number together with the table.
// Names may share an offset, as BIO and EXISTANCE5 do at 460.
static_assert(sizeof offsets / sizeof offsets[0] == 97);

// The name "x" becomes the key "%x%", the form that substitute_into cuts out of a text.
std::string key_of(const std::string& name) {
    std::string k;
    k.reserve(name.size() + 2);
    k += '%';
    k += name;
    k += '%';
    return k;
}

void append_value(std::string& out, const var_value& v) {
    if (const auto* s = std::get_if<Var_string>(&v)) {
        out += s->s;
        return;
    }
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no check.
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, std::get<Var_int32>(v).v);
    out.append(digits, r.ptr);
}

// The substitution itself; false when nothing was replaced (buffer untouched).
bool substitute_into(const table& vars, std::string_view text, std::string& buffer) {
    // One pass from left to right. With x = 7, "50%%x%" meets two signs in a row at 2 and 3, moves
    // on to the one at 3, finds "%x%" and gives "50%7". Values go straight to the buffer and are
    // not scanned again, so a reference inside a value stays as text. The text must not lie in
    // buffer, which is cleared at the first replacement.
    std::size_t i = text.find('%');
    if (i == std::string_view::npos) {
        return false;
    }
    bool replaced = false;
    // Where the text not yet copied begins; an unknown reference leaves it alone, so that
    // reference goes out later with the plain text around it.
    std::size_t copied = 0;
    while (i != std::string_view::npos) {
        std::size_t j = text.find('%', i + 1);
        if (j == std::string_view::npos) {
            break;
        }
        if (j == i + 1) {
            // Two in a row enclose nothing; the second may open a reference.
            i = j;
            continue;
        }
        auto it = vars.find(text.substr(i, j - i + 1));
        if (it != vars.end() && !it->second.empty()) {
            // The buffer is first touched here, which keeps it unchanged when no reference is
            // known.
            if (!replaced) {
                buffer.clear();
                buffer.reserve(text.size() + 64);
                replaced = true;
            }
            buffer.append(text.substr(copied, i - copied));
            append_value(buffer, it->second.back());
            copied = j + 1;
        }
        // Goes on after the closing sign even when the name was unknown, so that sign cannot open
        // the next reference: in "%a%b%" with only b set, nothing is replaced.
        i = text.find('%', j + 1);
    }
    if (replaced) {
        buffer.append(text.substr(copied));
    }
    return replaced;
}

}  // namespace

store::store() {
    all_the_assoc();
}

// Back to the state of a new store, with the predefined names seeded again and tracing off.
void store::reset() {
    variables_.clear();
    debug_assign_ = false;
    saved_argv_.reset();
    all_the_assoc();
}

// Only the top of the stack changes: while a local is in force a set alters the local, and the
// value under it comes back with remove_local. A key without values gets its first one.
void store::bind_newest(const std::string& key, var_value v) {
    std::vector<var_value>& b = variables_[key];
    if (b.empty()) {
        b.push_back(std::move(v));
    } else {
        b.back() = std::move(v);
    }
}

// The line is joined piece by piece rather than formatted, so a NUL byte in a value does not cut
// it short.
void store::trace_get(std::string_view text, std::string_view result) const {
    if (debug_assign_) {
        std::string line = "GET ~";
        line += text;
        line += "~ = ~";
        line += result;
        line += "~\n";
        Util::log_and_print_text(line);
    }
}

void store::set_int32(const std::string& name, std::int32_t v) {
    std::string key = key_of(name);
    if (debug_assign_) {
        Util::log_and_print_text("SET " + key + Util::sprintf(" = %ld\n", static_cast<long>(v)));
    }
    bind_newest(key, Var_int32{v});
}

void store::set_string(const std::string& name, const std::string& s) {
    std::string key = key_of(name);
    if (debug_assign_) {
        Util::log_and_print_text("SET " + key + " = ~" + s + "~\n");
    }
    bind_newest(key, Var_string{s});
}

// Hides the present value instead of replacing it: with x = 1, adding a local 2 makes reads give 2
// until remove_local uncovers the 1. Each call therefore needs its own remove_local.
void store::add_local_int32(const std::string& name, std::int32_t v) {
    std::string key = key_of(name);
    if (debug_assign_) {
        Util::log_and_print_text("SET " + key + Util::sprintf(" = %ld\n", static_cast<long>(v)));
    }
    variables_[key].emplace_back(std::in_place_type<Var_int32>, Var_int32{v});
}

void store::add_local_string(const std::string& name, const std::string& s) {
    std::string key = key_of(name);
    if (debug_assign_) {
        Util::log_and_print_text("LOCAL_SET " + key + " = ~" + s + "~\n");
    }
    variables_[key].emplace_back(std::in_place_type<Var_string>, Var_string{s});
}

// Takes off the newest value however it was bound, so a call without a matching add_local removes
// the value of a plain set. An unknown name is passed over.
void store::remove_local(const std::string& name) {
    table& vars = variables_;
    auto it = vars.find(key_of(name));
    if (it == vars.end()) {
        return;
    }
    if (!it->second.empty()) {
        it->second.pop_back();
    }
    // The key goes with its last value, so the variable counts as unset again and references to it
    // stay as text.
    if (it->second.empty()) {
        vars.erase(it);
    }
}

// The result views either buffer or text itself, so both must outlive it unchanged. Use the
// returned view and not buffer, which keeps its old content when nothing was replaced.
std::string_view store::substitute(std::string_view text, std::string& buffer) const {
    std::string_view result =
        substitute_into(variables_, text, buffer) ? std::string_view(buffer) : text;
    trace_get(text, result);
    return result;
}

std::string store::get_string(const std::string& text) const {
    std::string buffer;
    if (substitute_into(variables_, text, buffer)) {
        trace_get(text, buffer);
        return buffer;
    }
    trace_get(text, text);
    return text;
}

// For a text the caller gives up: when nothing is replaced, its own storage is handed back instead
// of a copy.
std::string store::get_string(std::string&& text) const {
    std::string buffer;
    if (substitute_into(variables_, text, buffer)) {
        trace_get(text, buffer);
        return buffer;
    }
    // Traced before the move below, which may empty text.
    trace_get(text, text);
    return std::move(text);
}

// The pointer leads into the variable's own list of values, so a later set, local or removal of
// that variable can change or invalidate what it points to.
const var_value* store::find(std::string_view key) const {
    const table& vars = variables_;
    auto it = vars.find(key);
    if (it == vars.end() || it->second.empty()) {
        return nullptr;
    }
    return &it->second.back();
}

// An unbound key throws Not_found, while a string that does not convert to an int32 throws
// Failure, so a caller can tell the two apart.
std::int32_t store::get_int32(std::string_view key) const {
    const var_value* v = find(key);
    if (v == nullptr) {
        throw Util::Not_found();
    }
    if (const auto* i = std::get_if<Var_int32>(v)) {
        return i->v;
    }
    std::int32_t n = 0;
    if (!Util::int32_of_string_opt(std::get<Var_string>(*v).s, n)) {
        throw Util::Failure("int_of_string");
    }
    return n;
}

// An integer comes back as decimal digits, and a string as stored, with the references inside it
// left unreplaced.
std::string store::get_string_exact(std::string_view key) const {
    const var_value* v = find(key);
    if (v == nullptr) {
        throw Util::Not_found();
    }
    std::string out;
    append_value(out, *v);
    return out;
}

// The name is used as the key without added percent signs, unlike in set_int32.
void store::assoc(const std::string& name, std::int32_t n) {
    bind_newest(name, Var_int32{n});
}

// Rebinds the newest value of each name, so running it again restores the numbers without growing
// the stacks.
void store::all_the_assoc() {
    for (const predefined& p : offsets) {
        assoc(p.name, p.value);
    }
    std::string_view version = Version::version;
    std::int32_t ver = 0;
    // Reads the leading digits only: a version of "12.5" would give 12, and one that starts with
    // no digit leaves ver at 0.
    std::from_chars(version.data(), version.data() + version.size(), ver);
    assoc("QUENK_VER", ver);
}

// Drops the predefined names too and does not seed them again, unlike reset; the debug flag and
// the saved arguments stay.
void store::clear_var() {
    variables_.clear();
}

}  // namespace Var
