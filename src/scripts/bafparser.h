#pragma once
// The BAF compiler: BAF source (IF triggers THEN RESPONSE #weight actions END
// blocks) into the script model. The grammar reads each trigger or action as
// a name with its arguments as written; the compiler looks the name up in
// TRIGGER.IDS or ACTION.IDS of the loaded game, pairs the arguments with the
// prototype's formal arguments, resolves them (symbols through IDS files,
// objects into their nineteen fields, points, strings, texts into string
// references) and pours them into the fixed fields of the model.
//
// Three entry points share one grammar: a whole file, a list of triggers and a
// list of actions (the dialogue compiler checks the trigger and action texts
// of its states with them). The caller makes the lexer buffer and pushes its
// parse context; errors are reported in the located form.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "foundation/parsing.h"
#include "scripts/bcs.h"
#include "scripts/bcs_args.h"
#include "scripts/bcs_ids.h"
#include "scripts/ids.h"
#include "strings/dc.h"

namespace Load {
struct game;
}

namespace Bafparser {

// One argument as written, a node of the parse's argument store: a symbol,
// an integer, a string, a bracket of items or an object function applied to
// an inner argument, any of them with the rectangle written after it. Texts
// are views into the source, which outlives the parse.
enum class arg_form : std::uint8_t { symbol, integer, string, bracket, compound };

// A bracket's item: a number, or a name.
struct bracket_item {
    bool is_name = false;
    std::int32_t number = 0;
    std::string_view name;
};

struct baf_arg {
    arg_form form = arg_form::integer;
    bool has_rect = false;
    std::int32_t number = 0;  // an integer
    std::string_view text;    // a symbol, a string, a compound's function
    // A bracket: count items of the store's, from first.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::int32_t inner = -1;  // a compound: the node of its inner argument
    Bcs::rect rectangle;
};

// The nodes of the arguments read since the last block, and their bracket
// items; reused from block to block, so that reading allocates nothing once
// the store has seen its largest block.
struct arg_store {
    std::vector<baf_arg> nodes;
    std::vector<bracket_item> items;
    const baf_arg& operator[](std::int32_t i) const { return nodes[static_cast<std::size_t>(i)]; }
    void clear() {
        nodes.clear();
        items.clear();
    }
};

// The resolved arguments of one trigger or action by kind, each kind in the
// order of the formals. The fields take them from the front of each kind; a
// kind run out gives its default (empty object, (0, 0), "", 0). Reused from
// one trigger or action to the next.
struct arg_cells {
    std::vector<std::int32_t> ints;
    std::vector<std::string> strings;
    std::vector<Bcs::object_param> objects;
    std::vector<Bcs::point> points;
    std::size_t next_int = 0;
    std::size_t next_string = 0;
    std::size_t next_object = 0;
    std::size_t next_point = 0;

    void clear();
    std::int32_t take_int();
    std::string take_string();
    Bcs::object_param take_object();
    Bcs::point take_point();
    // A string put back before the strings still to take.
    void push_front_string(std::string s);
};

// What a ~text~ that no string reference can be found for gives: the parse
// error, or 0 while --traify reads a file only for its texts.
enum class unresolved_text { fail, zero };

// Each compiles against the IDS files of game, read through ids; its ~text~
// and @N resolve against texts (without a target they are unresolved).
Bcs::script baf_file(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb, Dc::text_target texts,
                     unresolved_text unresolved = unresolved_text::fail);
std::vector<Bcs::trigger> trigger_list(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb,
                                       Dc::text_target texts,
                                       unresolved_text unresolved = unresolved_text::fail);
std::vector<Bcs::action> action_list(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb,
                                     Dc::text_target texts,
                                     unresolved_text unresolved = unresolved_text::fail);

// trigger_list and action_list for many short texts in a row, as the dialogue
// compiler checks every trigger and action text of a D file: the parser and
// its stacks are made once, not once per text. Owned by the parse that uses
// it; a text parse started while one of its own runs gets a parser of its own.
class text_parser {
public:
    text_parser(Load::game& game, Bcs::ids_cache& ids, Dc::text_target texts,
                unresolved_text unresolved = unresolved_text::fail);
    ~text_parser();
    text_parser(const text_parser&) = delete;
    text_parser& operator=(const text_parser&) = delete;

    Load::game& game() const { return maps_.game(); }
    // The IDS maps its parses use, for printing the lists back.
    Bcs::ids_memo& maps() { return maps_; }
    std::vector<Bcs::trigger> trigger_list(Util::lexbuf& lb);
    std::vector<Bcs::action> action_list(Util::lexbuf& lb);
    // Whether the last list read resolved no ~text~ or @N (which give string
    // references and record texts): read again, it would come out the same.
    bool last_read_no_texts() const { return no_texts_; }

private:
    struct parts;
    Bcs::ids_memo maps_;
    Dc::text_target texts_;
    unresolved_text unresolved_;
    std::unique_ptr<parts> parts_;
    bool busy_ = false;
    bool no_texts_ = false;
};

// The resolution steps, on the maps of the game compiled against.

// The arguments (nodes of the store) paired with the formals and resolved
// into cells, which are cleared first; name (of the trigger or action) is
// used in messages.
void verify_arg_list(Bcs::ids_memo& maps, const arg_store& store, std::string_view name,
                     const std::vector<std::int32_t>& actuals,
                     const std::vector<Ids::formal_arg>& formals, arg_cells& cells);
// The first value of the kind, removed from the list; without one, a default
// (empty object, (0, 0), "", 0; for an action the failure "arg_action").
Bcs::arg_value get_next_of_type(Bcs::arg_list& cell, Ids::arg_kind kind);

// Object resolution: the argument (a symbol, a quoted name, a bracket, a
// function of an inner argument, each with an optional rectangle) into the
// object; depth counts down from 4 as object functions nest.
void handle_compound_or_bracket(Bcs::ids_memo& maps, const arg_store& store,
                                Bcs::object_param& object, int& depth, const baf_arg& arg);
void handle_bracket_list(Bcs::ids_memo& maps, const bracket_item* items, std::size_t count,
                         int position, Bcs::object_param& object);
void assign_bracket(std::int32_t value, int position, Bcs::object_param& object,
                    Load::script_style style);
void assign_compound(std::int32_t value, int depth, Bcs::object_param& object);

// Scopes of variables: the name and scope pairs joined into one string each.
bool valid_var_area(Load::game& game, const std::string& area);
void fixup_concat(Load::game& game, arg_cells& cells);
void fixup_concat2(Load::game& game, arg_cells& cells);

// Deeper nests of object functions than an object can hold are refused with
// "object functions nested too deeply", long before they could exhaust the
// stack.
constexpr int max_nesting = 256;

// A semantic value of the grammar, copied at every shift and reduction, so
// small and trivially copied: a number, a text (a view into the source, which
// outlives the parse) or the index of a value in one of the driver's pools.
struct grammar_value {
    const char* text = nullptr;
    std::uint32_t size = 0;
    std::int32_t n = 0;
    std::string_view view() const { return {text, size}; }
};

template <class T>
using pool = Parsing::pool<T>;

// The parse's state, used by the grammar's actions.
struct driver {
    driver(Util::lexbuf& lb, Bcs::ids_memo& maps, Dc::text_target texts, unresolved_text unresolved)
        : lb(&lb), game(maps.game()), maps(maps), texts_to(texts), unresolved(unresolved) {}
    Util::lexbuf* lb;  // the text being read
    Load::game& game;  // compiled against
    // TRIGGER.IDS, ACTION.IDS, OBJECT.IDS and the files of the arguments are
    // asked for at every trigger and action.
    Bcs::ids_memo& maps;
    Dc::text_target texts_to;  // what ~text~ and @N resolve against
    unresolved_text unresolved;
    int entry = 1;  // the start token still to hand out, 0 once handed
    int texts = 0;  // ~text~ and @N resolved since the start
    Bcs::script script;
    std::vector<Bcs::trigger> triggers;
    std::vector<Bcs::action> actions;

    // What the values on the parser's stack stand for.
    arg_store store;
    arg_cells cells;
    pool<std::vector<std::int32_t>> arg_lists;
    pool<std::vector<bracket_item>> bracket_lists;
    pool<Bcs::rect> rects;
    pool<Bcs::trigger> trigger_pool;
    pool<std::vector<Bcs::trigger>> trigger_lists;
    pool<Bcs::action> action_pool;
    pool<std::vector<Bcs::action>> action_lists;
    pool<std::vector<Bcs::response>> response_lists;

    // Points the driver at a new text from the entry point on.
    void restart(int start, Util::lexbuf& text);

    // Each sets every field of what it compiles into.
    void trigger(Bcs::trigger& t, bool negated, std::string_view name,
                 const std::vector<std::int32_t>& args);
    void action(Bcs::action& a, std::string_view name, const std::vector<std::int32_t>& args);
    void action_override(std::int32_t actor, Bcs::action& a);
    // The node of an argument; rect is 0, or a rectangle's place in the pool
    // plus one.
    std::int32_t arg(baf_arg a, std::int32_t rect);
    // f(inner); object functions nest at most max_nesting deep.
    std::int32_t compound(std::string_view function, std::int32_t inner, std::int32_t rect);
    std::int32_t bracket(const std::vector<bracket_item>& items, std::int32_t rect);
    // A bracket's item: a number, or a name when the value holds a text.
    static bracket_item bracket_item_of(const grammar_value& v);
    // ~text~ and @N: the string reference the string layer gives when the
    // parse was handed a text target; a ~text~ is also recorded for the
    // translation tools. Unresolved, a parse error, or 0 for a ~text~ when
    // unresolved says so.
    std::int32_t text(std::string_view male, std::string_view male_sound, std::string_view female,
                      std::string_view female_sound);
    std::int32_t trans_ref(std::int32_t number);
};

}  // namespace Bafparser
