// REPLACE, REPLACE_TEXTUALLY, REPLACE_EVALUATE and EVALUATE_BUFFER.
#include "tp2/patch/patch_text.h"

#include <algorithm>
#include <concepts>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"

namespace Tp {

namespace {

// REPLACE_EVALUATE's matches set at most these group variables.
constexpr int last_match_variable = 20;

// A literal text with its four parts substituted; other forms as they are.
Dlg::tlk_string substituted(const Var::store& vars, const Dlg::tlk_string& text) {
    if (const auto* local = std::get_if<Dlg::Local_string>(&text)) {
        const Tlk::lse& l = local->lse;
        return Dlg::Local_string{{vars.get_string(l.lse_male), vars.get_string(l.lse_male_sound),
                                  vars.get_string(l.lse_female),
                                  vars.get_string(l.lse_female_sound)}};
    }
    return text;
}

// Whether a node states what it does with the contents, with what that takes.
template <class Node>
concept states_use = requires {
    { Node::contents } -> std::convertible_to<contents_use>;
};
template <class Node>
concept lists_held = requires(const Node& n) {
    n.held_patches();
};
template <class Node>
concept decides_by_fields = requires(const Node& n) {
    { n.contents_by_fields() } -> std::same_as<contents_use>;
};
template <class Node>
constexpr bool states_contents() {
    if constexpr (!states_use<Node>) {
        return false;
    } else if constexpr (Node::contents == contents_use::held) {
        return lists_held<Node>;
    } else if constexpr (Node::contents == contents_use::by_fields) {
        return decides_by_fields<Node>;
    } else {
        return true;
    }
}

static_assert(check_each_node<Pat::node>([]<class Node>() {
    static_assert(states_use<Node>,
                  "every patch node states what it does with the contents: "
                  "static constexpr contents_use contents = ...; (tp_patch.h)");
    static_assert(!states_use<Node> || states_contents<Node>(),
                  "a patch node of contents_use::held lists its patches in held_patches(), "
                  "one of contents_use::by_fields decides in contents_by_fields()");
    return true;
}));

bool blind(const tp_patches& patches);

template <class Node>
contents_use contents_of(const Node& node) {
    if constexpr (!states_contents<Node>()) {
        // The check above has stopped the build; this keeps its message alone.
        return contents_use::rebuilds;
    } else if constexpr (Node::contents == contents_use::held) {
        for (const tp_patches* list : node.held_patches()) {
            if (!blind(*list)) {
                return contents_use::rebuilds;
            }
        }
        return contents_use::variables;
    } else if constexpr (Node::contents == contents_use::by_fields) {
        return node.contents_by_fields();
    } else {
        return Node::contents;
    }
}

contents_use contents_of(const tp_patch& p) {
    return std::visit([](const auto& node) { return contents_of(node); }, *p);
}

// Whether the patch can neither see nor change the contents (values never
// read them), so that it may be given an empty buffer.
bool blind(const tp_patch& p) {
    return contents_of(p) == contents_use::variables;
}

bool blind(const tp_patches& patches) {
    return std::all_of(patches.begin(), patches.end(), [](const tp_patch& p) { return blind(p); });
}

// Whether the patch hands back the very buffer it was given (changed in place
// or not at all). Inside REPLACE_EVALUATE such changes reach the contents
// being searched, while a patch that builds new contents cuts the chain off.
bool keeps_buffer(const tp_patch& p) {
    const contents_use use = contents_of(p);
    return use == contents_use::variables || use == contents_use::in_place;
}

// Runs REPLACE_EVALUATE's patches for one match on c. Changes made in place
// stay in c; the chain's result is dropped, and a failure skips the rest.
void run_match_patches(const patch_context& ctx, std::string& c, const tp_patches& patches) {
    bool shared = true;  // the chain still works on c itself
    std::string detached;
    try {
        for (const tp_patch& p : patches) {
            if (blind(p)) {
                ctx.process_patch2(std::string(), p);
            } else if (shared && keeps_buffer(p)) {
                // A copy goes in, so that a failure leaves c as it was. A
                // change in place keeps the length, which bounds the search.
                std::string r = ctx.process_patch2(c, p);
                if (r.size() == c.size()) {
                    c = std::move(r);
                } else {
                    detached = std::move(r);
                    shared = false;
                }
            } else {
                detached = ctx.process_patch2(shared ? c : std::move(detached), p);
                shared = false;
            }
        }
    } catch (const Util::Error&) {
        // Ignored by design: the replacement is still made.
    }
}

void set_match_variables(Var::store& vars, const Regex::match& m) {
    for (int i = 0; i <= std::min(m.groups(), last_match_variable); ++i) {
        if (m.matched(i)) {
            vars.set_string("MATCH" + std::to_string(i), m.group(i));
        }
    }
}

// Whether a match can depend on the byte before the place searched from: only
// line starts and word boundaries look back.
bool looks_back(const std::string& regexp) {
    return regexp.find('^') != std::string::npos || regexp.find("\\b") != std::string::npos;
}

// REPLACE_EVALUATE when the patches cannot see the contents and the pattern
// does not look back: the contents searched are then the original text after
// the last replacement, so the result is built in one pass.
std::string replace_evaluate_blind(const patch_context& ctx, const std::string& src,
                                   const Regex::pattern& re, const Pat::REPLACE_EVALUATE& p) {
    std::string out;
    out.reserve(src.size());
    std::size_t pos = 0;
    while (pos <= src.size()) {
        const std::optional<Regex::match> m = Regex::search_forward(re, src, pos);
        if (!m) {
            break;
        }
        set_match_variables(ctx.vars(), *m);
        run_match_patches(ctx, out, p.patches);  // blind: out is not touched
        out.append(src, pos, m->start() - pos);
        out += Regex::expand(ctx.vars().get_string(p.replacement), *m);
        pos = m->end();
        if (m->start() == m->end()) {
            // The byte after an empty match starts no match.
            if (pos < src.size()) {
                out += src[pos];
            }
            ++pos;
        }
    }
    if (pos < src.size()) {
        out.append(src, pos);
    }
    return out;
}

}  // namespace

Regex::pattern text_pattern(case_mode case_sensitive, match_mode exact_match,
                            const std::string& text) {
    const bool fold = !case_sensitive.value_or(false);
    const bool exact = exact_match.value_or(false);
    return Regex::compile(text, fold, exact);
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::REPLACE& p) {
    const Regex::pattern re =
        text_pattern(p.case_sensitive, p.exact_match, ctx.vars().get_string(p.regexp));
    // Resolved, and queued when new, whether or not the pattern occurs.
    const long long n =
        ctx.strings().resolve_tlk_string(ctx.game, substituted(ctx.vars(), p.text)).index;
    const std::string number = std::to_string(n);
    return Regex::global_substitute(
        re, [&](const Regex::match&) { return number; }, contents);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REPLACE_TEXTUALLY& p) {
    std::string regexp = ctx.vars().get_string(p.regexp);
    std::string replacement = ctx.vars().get_string(p.replacement);
    if (p.length) {
        const std::int32_t n = eval_pe(ctx, *p.length);
        // No contents are that long; refused before the padding is allocated.
        if (n > Util::max_load_size) {
            throw Util::Invalid_argument("String.make");
        }
        if (n > 0) {
            const auto size = static_cast<std::size_t>(n);
            if (replacement.size() < size) {
                replacement.resize(size, '\0');
            }
            if (regexp.size() < size) {
                regexp.resize(size, '\0');
            }
        }
        if (ctx.game.flags->debug_vexil) {
            const std::size_t both = std::min(regexp.size(), replacement.size());
            for (std::size_t i = 0; i < both; ++i) {
                const auto r = static_cast<unsigned char>(regexp[i]);
                const auto s = static_cast<unsigned char>(replacement[i]);
                Util::log_and_print("%c[%d] -> %c[%d] \n", r, r, s, s);
            }
        }
    }
    const Regex::pattern re = text_pattern(p.case_sensitive, p.exact_match, regexp);
    return Regex::global_replace(re, replacement, contents);
}

// The replacement of each match is made before the next search, so patches and
// later matches see the contents as replaced so far. The search goes on after
// the inserted text (one byte further after an empty match), so that each match
// of the contents is replaced once and a replacement that holds the pattern
// again cannot make the loop run forever.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REPLACE_EVALUATE& p) {
    const bool fold = p.case_sensitive.has_value() && !*p.case_sensitive;
    const Regex::pattern re = Regex::compile(p.regexp, fold);
    if (blind(p.patches) && !looks_back(p.regexp)) {
        return replace_evaluate_blind(ctx, contents, re, p);
    }
    std::string c = std::move(contents);
    std::size_t from = 0;
    while (from <= c.size()) {
        std::optional<Regex::match> m = Regex::search_forward(re, c, from);
        if (!m) {
            break;
        }
        const std::size_t start = m->start();
        set_match_variables(ctx.vars(), *m);
        m.reset();  // refers to c, which the patches may change
        run_match_patches(ctx, c, p.patches);
        const std::string replacement = ctx.vars().get_string(p.replacement);
        // Searched again: patches that write in place may have moved the match.
        std::optional<Regex::match> here = Regex::search_forward(re, c, start);
        if (!here) {
            from = start + 1;
            continue;
        }
        const std::size_t s = here->start();
        const std::size_t len = here->end() - s;
        const std::string inserted = Regex::expand(replacement, *here);
        here.reset();
        c.replace(s, len, inserted);
        from = s + inserted.size() + (len == 0 ? 1 : 0);
    }
    return c;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::EVALUATE_BUFFER&) {
    return ctx.vars().get_string(std::move(contents));
}

}  // namespace Tp
