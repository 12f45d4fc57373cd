#pragma once
// The tables of the TP2 engine that outlive one TP2 file: the action and patch
// macros, the parsed include files and the evaluator's state (eval.h: the
// generator of RANDOM and the reporting of words that are no number), beside
// the run's strings that both interpreters resolve texts in and its IDS maps
// that scripts compile against. Both interpreters
// use them (the patch interpreter here, the action interpreter above it), so
// they live in one struct at this layer; the installer's session of the run
// owns it (tp2/install/install_session.h) and each TP2 file's patch
// interpreter is handed it. The READLN answers belong to the component being
// installed (component.h), whether its components are processed at the
// player's request to the TP2 file (patch_handlers::interactive).

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "dialogues/d_action.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/language/tp.h"
#include "tp2/patch/component.h"
#include "tp2/patch/eval.h"

namespace Tp {

// A macro: its local declarations and its body.
struct patch_macro {
    tp_locals locals;
    tp_patches body;
};
struct action_macro {
    tp_locals locals;
    tp_actions body;
};

struct engine_state {
    engine_state(Dc::strings& strings, Bcs::ids_cache& ids, Var::store& vars);

    // The run's strings (Main::run::strings), which outlive every TP2 file.
    Dc::strings& strings() const { return *strings_; }
    // The run's IDS maps (Main::run::ids), which outlive every TP2 file too.
    Bcs::ids_cache& ids() const { return *ids_; }
    // The run's variables (Main::run::vars), likewise.
    Var::store& vars() const { return *vars_; }

    // Name -> macro; a new definition replaces the old one.
    std::unordered_map<std::string, patch_macro> patch_macros;
    std::unordered_map<std::string, action_macro> action_macros;
    // Substituted file name -> its parsed patches. Only PATCH_REINCLUDE reads
    // a cached file again. (Action files are cached beside the uninstaller,
    // which reads them too.)
    std::unordered_map<std::string, tp_patches> patch_include_cache;
    // Reads one line from standard input (without its line feed); tests set
    // their own.
    std::function<std::string()> read_line;
    // The labels the D compilations of the run make up (COMPILE,
    // COMPILE_D_TO_DLG, the command line's D files), numbered on over all of
    // them.
    Dc::label_counters chain_labels;
    // What the evaluator keeps for the run: a seed set by one TP2 file holds for
    // the next.
    eval_state eval;

    // What a value is evaluated with: the run's evaluator state, IDS maps and
    // variables, the installation log's queries (null: nothing is installed)
    // and the options.
    eval_env evaluator(const log_queries* log, const eval_options& options) {
        return {eval, ids(), vars(), log, options};
    }

private:
    Dc::strings* strings_;  // pointers, so a session can be made afresh
    Bcs::ids_cache* ids_;
    Var::store* vars_;
};

// The parsed contents of an included file: the cached ones unless reparse,
// else parse(name), stored in the cache. With the internal-debugging option
// it says which ("%s is already loaded, restoring the image...\n" or
// "Loading %s...\n").
template <class Cache, class Parse>
const typename Cache::mapped_type& cached_include(Cache& cache, const std::string& name,
                                                  bool reparse, const Util::flags& flags,
                                                  Parse&& parse) {
    const bool vexil = flags.debug_vexil;
    if (!reparse) {
        auto it = cache.find(name);
        if (it != cache.end()) {
            if (vexil) {
                Util::log_and_print("%s is already loaded, restoring the image...\n", name.c_str());
            }
            return it->second;
        }
    }
    if (vexil) {
        Util::log_and_print("Loading %s...\n", name.c_str());
    }
    typename Cache::mapped_type parsed = parse(name);
    return cache.insert_or_assign(name, std::move(parsed)).first->second;
}

// One line from standard input, read a byte at a time so that nothing past the
// line is taken from it; the text read so far at end of input.
std::string read_stdin_line();
// The same, or nothing when the input ends before a byte of the line.
std::optional<std::string> read_stdin_line_or_end();

}  // namespace Tp
