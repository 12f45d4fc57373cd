// PATCH_GAM (also ADD_GAME_NPC): the creature being patched joins every saved
// game as a non-party character, its data embedded in the game, and joins the
// starting game by name. The only patch that writes files of its own; the
// contents it is given come back unchanged.
#include <cstdint>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"

namespace Tp {

namespace {

constexpr long long npc_size = 352;
constexpr long long party_offset_at = 32;
constexpr long long inventory_offset_at = 40;
constexpr long long npc_offset_at = 48;
constexpr long long npc_count_at = 52;
constexpr long long globals_offset_at = 56;
constexpr long long journal_offset_at = 80;

void check_version(const std::string& g) {
    if (g.compare(0, 8, "GAMEV1.1") != 0) {
        throw Util::Failure("not a valid GAME V1.1 file (wrong sig)");
    }
}

// Game files are replaced whole through a temporary file, so a failure never
// leaves a half-written game; they go unbacked-up, being the player's files
// (saves) or made for new games. The owner keeps the right to write them, so
// the game and later installations can replace them again. They stay in the
// game folder while the component's writer is in force.
void write_game(const patch_context& ctx, const std::string& path, const std::string& bytes) {
    const component_state* c = ctx.component();
    Util::out_file f =
        Util::out_file::create(*ctx.game.paths, c != nullptr ? c->writer : nullptr, path, false);
    f.write(bytes);
    f.commit();
}

// A saved game with the creature (creature bytes cre) added behind its
// non-party characters and its data in front of the globals.
std::string patched_save(const patch_context& ctx, const std::string& g, const std::string& cre,
                         const Pat::PATCH_GAM& p) {
    check_version(g);
    const std::int32_t npc_offset = Util::int_of_str_off(g, npc_offset_at);
    const std::int32_t npc_count = Util::int_of_str_off(g, npc_count_at);
    const std::int32_t globals = Util::int_of_str_off(g, globals_offset_at);
    const std::int32_t journal = Util::int_of_str_off(g, journal_offset_at);
    Util::check_range(g.size(), npc_offset, npc_size * npc_count);
    const long long end = npc_offset + npc_size * npc_count;
    Util::check_range(g.size(), end, static_cast<long long>(globals) - end);
    const long long length = static_cast<long long>(cre.size());

    std::string record(npc_size, '\0');
    Util::write_short(record, 2, 0xFFFF);
    Util::write_int(record, 4, static_cast<long long>(globals) + npc_size);
    Util::write_int(record, 8, length);
    Util::write_resref(record, 24, p.area);
    Util::write_short(record, 32, eval_pe(ctx, p.x));
    Util::write_short(record, 34, eval_pe(ctx, p.y));

    std::string h = g;
    Util::write_int(h, globals_offset_at, static_cast<long long>(globals) + npc_size + length);
    Util::write_int(h, journal_offset_at, static_cast<long long>(journal) + npc_size + length);
    Util::write_int(h, npc_count_at, static_cast<long long>(npc_count) + 1);
    for (long long i = 0; i < npc_count; ++i) {
        const long long at = npc_offset + npc_size * i + 4;
        Util::write_int(h, at, static_cast<long long>(Util::int_of_str_off(h, at)) + npc_size);
    }

    std::string out;
    out.reserve(h.size() + record.size() + cre.size());
    out.append(h, 0, static_cast<std::size_t>(end));
    out += record;
    out.append(h, static_cast<std::size_t>(end), static_cast<std::size_t>(globals - end));
    out += cre;
    out.append(h, static_cast<std::size_t>(globals));
    return out;
}

// The starting game with the creature added by name in front of the party.
std::string patched_start(const patch_context& ctx, const std::string& g, const Pat::PATCH_GAM& p) {
    check_version(g);
    const std::int32_t party = Util::int_of_str_off(g, party_offset_at);
    const std::int32_t journal = Util::int_of_str_off(g, journal_offset_at);
    const std::int32_t npc_count = Util::int_of_str_off(g, npc_count_at);
    Util::check_range(g.size(), party, 0);

    std::string record(npc_size, '\0');
    Util::write_resref(record, 12, Util::uppercase(p.creature));
    Util::write_resref(record, 24, p.area);
    Util::write_short(record, 32, eval_pe(ctx, p.x));
    Util::write_short(record, 34, eval_pe(ctx, p.y));
    record.replace(140, 8, 8, '\xff');
    record.replace(180, 6, 6, '\xff');

    std::string h = g;
    Util::write_int(h, party_offset_at, static_cast<long long>(party) + npc_size);
    Util::write_int(h, inventory_offset_at, static_cast<long long>(party) + npc_size);
    Util::write_int(h, journal_offset_at, static_cast<long long>(journal) + npc_size);
    Util::write_int(h, npc_count_at, static_cast<long long>(npc_count) + 1);
    h.insert(static_cast<std::size_t>(party), record);
    return h;
}

}  // namespace

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::PATCH_GAM& p) {
    for (const char* folder : save_folders) {
        for (const std::string& e : Util::list_of_files_in_directory(*ctx.game.paths, folder)) {
            const std::string dir = Case_ins::backslash_to_slash(std::string(folder) + "/" + e);
            if (e == "." || e == ".." || !Util::is_directory(*ctx.game.paths, dir)) {
                continue;
            }
            Util::log_and_print("Patching baldur.gam in directory %s\n", dir.c_str());
            const std::string path = dir + "/baldur.gam";
            write_game(ctx, path,
                       patched_save(ctx, Util::load_file(*ctx.game.paths, path), contents, p));
        }
    }
    Util::log_and_print("Patching starting baldur.gam (for new games)...\n");
    const Load::resource start = Load::load_resource("PATCH_GAM", ctx.game, true, "BALDUR", "GAM");
    write_game(ctx, starting_game_path, patched_start(ctx, start.contents, p));
    return contents;
}

}  // namespace Tp
