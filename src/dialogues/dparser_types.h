#pragma once
// The values the D grammar passes between its rules, and the installation-log
// entry it returns; the parser's header needs them complete.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogues/dlg.h"

namespace Dparser {

// One entry of the installation log: "~TP2~ #language #component [name]".
struct log_line {
    std::string tp2;
    long long language = 0;
    long long component = 0;
    std::optional<std::string> comment;
    bool operator==(const log_line&) const = default;
};

// The entries after the first, last first, and the name of the entry before them.
struct log_tail {
    std::optional<std::string> name;
    std::vector<log_line> rest;
};

// A value on the parser's stack, copied at every shift and reduction, so small
// and trivially copied: a number (n), or the index (i) of a value in the
// driver's pool of its type (texts, lists, statements ...).
struct grammar_value {
    long long n = 0;
    std::int32_t i = 0;
};

// Building blocks of the grammar's actions.
enum class entry { d_file = 1, tra_file = 2, log_file = 3 };

struct chain_line_src {  // a line before its speaker is known
    std::optional<std::string> condition;
    Dlg::tlk_string text;
    std::optional<std::string> action;
};

// What a transition's features may set, in order of writing.
struct feature {
    enum kind_t { reply, action, journal, flags } kind;
    std::optional<Dlg::tlk_string> text;
    Dlg::journal_kind journal_kind = Dlg::journal_kind::Journal;
    std::string action_text;
    long long flags_value = 0;
};

struct header {  // the shared shape of several statement headers
    std::string dlg;
    std::vector<std::string> labels;
    std::string trigger;
    std::vector<std::string> numbers;
    bool flag1 = false;
    bool flag2 = false;
    std::string label;
    std::string variable;
    long long number = 0;
    std::optional<std::string> previous_unit;
    std::optional<std::string> cond_trigger;
    std::optional<long long> cond_weight;
};

}  // namespace Dparser
