#include "tools/setup.h"

#include <exception>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"

namespace Main {

namespace {

bool names_a_tp2_file(const std::string& word) {
    return Util::uppercase(Util::split(word).second) == "TP2";
}

}  // namespace

std::string mod_name_of(const std::string& program_name) {
    const std::size_t from = !program_name.empty() && program_name[0] == '-' ? 1 : 0;
    const std::size_t first = program_name.find('-', from);
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t second = program_name.find('-', first + 1);
    return program_name.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::vector<std::string> setup_tp2_candidates(const std::string& program_name) {
    const std::string mod = mod_name_of(program_name);
    return {program_name + ".TP2", mod + ".TP2", mod + "/" + program_name + ".TP2",
            mod + "/" + mod + ".TP2"};
}

setup_settings setup_mode(Case_ins::resolver& paths, const std::string& program_name,
                          const std::vector<std::string>& words, bool log_append,
                          bool& pause_at_exit) {
    pause_at_exit = true;
    setup_settings s;
    Util::init_log(program_name + ".DEBUG", log_append);
    try {
        Util::log_and_print(
            "[On this architecture, Quenk does not auto-update.\n  You must ensure that you have "
            "the most recent version.]\n");
    } catch (const std::exception& e) {
        Util::log_and_print("ERROR: Cannot perform auto-update, exiting!\n\t%s\n",
                            Util::printable(e).c_str());
        throw Util::Exit{2};
    }
    for (const std::string& word : words) {
        if (names_a_tp2_file(word)) {
            return s;
        }
    }
    for (const std::string& candidate : setup_tp2_candidates(program_name)) {
        if (Util::file_size(paths, candidate) >= 0) {
            s.tp2_file = candidate;
            return s;
        }
    }
    Util::log_and_print(
        "\n\n** ERROR ** [%s.TP2] not found.\nMake sure that you have unpacked the archive "
        "correctly and\nthat you are not trying to run this file from inside an archive.",
        program_name.c_str());
    return s;
}

}  // namespace Main
