// ADD_KIT: a new kit's rows in the class tables, its ability table in override
// and its number in KIT.IDS, all written by the actions it builds.
#include <optional>
#include <utility>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/install/action_kits.h"
#include "tp2/install/kit_text.h"

namespace Tp {

namespace {

// The CLAB file's name in override (upper-cased) and the name KITLIST gives it.
std::pair<std::string, std::string> clab_names(const tp_add_kit& k) {
    std::string file = Util::uppercase(Util::leaf_name(k.kit_clab));
    std::string base = Kit_text::without_extension(file);
    return {std::move(file), std::move(base)};
}

tp_action append(std::string file, std::string text) {
    return Act::APPEND{std::move(file), std::move(text), {}, true};
}

tp_action copy_existing(std::vector<file_pair> pairs, tp_patches patches) {
    return Act::COPY{tp_copy{
        .copy_existing = true, .copy_pairs = std::move(pairs), .copy_patches = std::move(patches)}};
}

// PATCH_IF %SOURCE_SIZE% > 0 THEN BEGIN body END
tp_patch if_not_empty(tp_patches body) {
    return Pat::PATCH_IF{Pe::GT{pe_literal("SOURCE_SIZE"), pe_literal("0")}, std::move(body), {}};
}

// The first word of the column-header line, read and written back doubled, so
// the second pass can find the line by it.
tp_patch double_header_word(const std::string& var) {
    const std::string temp = "qj#kit_this_is_a_temp_var";
    return if_not_empty({
        Pat::READ_2DA_ENTRY{pe_literal("2"), pe_literal("0"), pe_literal("0"), var},
        Pat::SET_2DA_ENTRY{pe_literal("2"), pe_literal("0"), pe_literal("0"),
                           pe_literal("%" + var + "% %" + var + "%")},
        Pat::SET{literal(temp), pe_literal("0")},
        Pat::SET_2DA_ENTRIES_NOW{temp, pe_literal("0")},
    });
}

tp_patch blank_header_word(const std::string& var, std::size_t width) {
    return if_not_empty({
        Pat::REPLACE_TEXTUALLY{std::nullopt, std::nullopt, "^%" + var + "%",
                               std::string(width, ' '), std::nullopt},
    });
}

// Puts the names in front of the list of resources that may be missing, and
// the list back as it was at the end, however the actions end.
class ok_missing_front {
public:
    ok_missing_front(Load::game& game, const std::vector<std::string>& names)
        : game_(game), saved_(game.ok_missing_list) {
        std::vector<std::string>& list = game.ok_missing_list;
        list.insert(list.begin(), names.begin(), names.end());
    }
    ~ok_missing_front() { game_.ok_missing_list = std::move(saved_); }
    ok_missing_front(const ok_missing_front&) = delete;
    ok_missing_front& operator=(const ok_missing_front&) = delete;

private:
    Load::game& game_;
    std::vector<std::string> saved_;
};

}  // namespace

kit_plan make_kit_plan(const tp_add_kit& k, long long row, long long weapprof_cols, long long lower,
                       long long mixed, long long help, const std::vector<long long>& table_rows) {
    kit_plan p;
    std::string base;
    std::tie(p.clab_file, base) = clab_names(k);
    p.tables = Kit_text::words(k.kit_tables);
    p.row = row;
    p.weapprof_cols = weapprof_cols;
    p.kitlist_line =
        Util::sprintf("%lld  %s %lld %lld %lld %s %lld %s", row, k.kit_name.c_str(), lower, mixed,
                      help, base.c_str(), weapprof_cols, k.kit_kitlist_tail.c_str());
    for (long long r : table_rows) {
        p.table_lines.push_back(Util::sprintf("%lld  %lld", r, row));
    }
    return p;
}

tp_actions add_kit_actions(const tp_add_kit& k, const kit_plan& plan) {
    text_list weapons = {"", "", k.kit_name};
    weapons.insert(weapons.end(), k.kit_25stweap.begin(), k.kit_25stweap.end());
    tp_actions out = {
        append("CLASWEAP.2DA", k.kit_clasweap),
        Act::APPEND_COL{"WEAPPROF.2DA", k.kit_weapprof, 2, {}},
        append("ABCLASRQ.2DA", k.kit_abclasrq),
        append("ABDCDSRQ.2DA", k.kit_abdcdsrq),
        append("ABDCSCRQ.2DA", k.kit_abdcscrq),
        append("ALIGNMNT.2DA", k.kit_alignmnt),
        Act::COPY{tp_copy{.copy_pairs = {{k.kit_clab, "override/" + plan.clab_file}}}},
        append("KITLIST.2DA", plan.kitlist_line),
        append("LUABBR.2DA", k.kit_name + "     " + k.kit_luabbr),
        Act::SET_COL{"25STWEAP.2DA", std::move(weapons), plan.weapprof_cols + 1},
        append("KIT.IDS",
               Util::sprintf("0x%llx %s", static_cast<unsigned long long>(0x4000 + plan.row),
                             k.kit_name.c_str())),
        append("ABCLSMOD.2DA", k.kit_abclsmod),
        append("DUALCLAS.2DA", k.kit_dualclas),
        // One copy per table, so the second pass knows each one's own word.
        copy_existing({{"weapprof.2da", "override"}}, {double_header_word("qj#kit_temp2")}),
        copy_existing({{"25stweap.2da", "override"}}, {double_header_word("qj#kit_temp2")}),
        copy_existing({{"kitlist.2da", "override"}}, {double_header_word("qj#kit_temp2a")}),
    };
    for (std::size_t i = 0; i < plan.tables.size() && i < plan.table_lines.size(); ++i) {
        out.push_back(append(plan.tables[i] + ".2DA", plan.table_lines[i]));
    }
    return out;
}

tp_actions add_kit_blank_headers(std::size_t weapprof_word, std::size_t stweap_word,
                                 std::size_t kitlist_word) {
    return {
        copy_existing({{"weapprof.2da", "override"}},
                      {blank_header_word("qj#kit_temp2", weapprof_word)}),
        copy_existing({{"25stweap.2da", "override"}},
                      {blank_header_word("qj#kit_temp2", stweap_word)}),
        copy_existing({{"kitlist.2da", "override"}},
                      {blank_header_word("qj#kit_temp2a", kitlist_word)}),
    };
}

void run_action(tp_run& run, const Act::ADD_KIT& a) {
    Load::game& g = run.game;
    const tp_add_kit& k = a.kit;
    const std::string& name = k.kit_name;
    Util::log_and_print("Adding %s Kit ...\n", name.c_str());
    if (already_present(run.strings(), g, run.patches.evaluator(), "override/kitlist.2da", name)) {
        run.vars().set_int32(name, table_symbol_number(g, "KITLIST.2DA", name));
        Util::log_and_print("\n\nERROR: Kit [%s] already present! Skipping!\n\n", name.c_str());
        return;
    }
    // Everything is numbered before any table changes, the CLAB name checked
    // before the texts take string numbers.
    clab_names(k);
    const text_list tables = Kit_text::words(k.kit_tables);
    const long long lower = run.strings().resolve_tlk_string(g, k.kit_lower).index;
    const long long mixed = run.strings().resolve_tlk_string(g, k.kit_mixed).index;
    const long long help = run.strings().resolve_tlk_string(g, k.kit_help).index;
    const long long row = get_next_line_number(g, "KITLIST.2DA");
    const long long cols = get_next_col_number(g, "WEAPPROF.2DA");
    std::vector<long long> table_rows;
    for (const std::string& t : tables) {
        table_rows.push_back(get_next_line_number(g, t + ".2DA"));
    }
    const kit_plan plan = make_kit_plan(k, row, cols, lower, mixed, help, table_rows);
    {
        ok_missing_front missing(g, {"LUABBR.2DA", "25STWEAP.2DA"});
        // The header word each weapon table had doubled: qj#kit_temp2 holds
        // only the last one read, and blanking WEAPPROF.2DA's line by the word
        // of 25STWEAP.2DA would leave it with a column name too many.
        const tp_actions first = add_kit_actions(k, plan);
        std::optional<std::string> weapprof_word;
        for (std::size_t i = 0; i < first.size(); ++i) {
            process_action(run, first[i]);
            if (i == kit_weapprof_copy) {
                try {
                    weapprof_word = run.vars().get_string_exact("%qj#kit_temp2%");
                } catch (const Util::Not_found&) {
                    // A table without contents reads nothing.
                }
            }
        }
        const std::string stweap_word = run.vars().get_string_exact("%qj#kit_temp2%");
        const std::string kitlist_word = run.vars().get_string_exact("%qj#kit_temp2a%");
        const std::string& own_word = weapprof_word ? *weapprof_word : stweap_word;
        const tp_actions second =
            add_kit_blank_headers(own_word.size(), stweap_word.size(), kitlist_word.size());
        run.vars().set_string("qj#kit_temp2", own_word);
        process_action(run, second[0]);
        run.vars().set_string("qj#kit_temp2", stweap_word);
        process_action(run, second[1]);
        process_action(run, second[2]);
    }
    run.vars().set_int32(name, static_cast<std::int32_t>(row));
    Util::log_and_print("Added %s Kit\n", name.c_str());
    Bcs::clear_ids_map(run.ids(), g);
}

}  // namespace Tp
