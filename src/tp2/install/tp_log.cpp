#include "tp2/install/tp_log.h"

#include <exception>
#include <map>
#include <tuple>

#include "dialogues/tra_load.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "tp2/install/tp_modules.h"
#include "tp2/language/tp_files.h"

namespace Tp {

namespace {

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path as a string of the log's reader. The usual form is ~path~; a path
// holding a tilde (a short name such as SETUP-~1.TP2) would end that string
// early and make the whole log unreadable, so it takes the first other
// delimiter it does not hold.
std::string quoted_tp2(const std::string& path) {
    if (path.find('~') == std::string::npos) {
        return "~" + path + "~";
    }
    if (path.find('"') == std::string::npos) {
        return "\"" + path + "\"";
    }
    if (path.find('%') == std::string::npos) {
        return "%" + path + "%";
    }
    return "~~~~~" + path + "~~~~~";
}

// The entry's line, its line feed included; prefix and name are only written
// in the normal form. Joined rather than formatted, so a name holding a NUL
// byte is written whole.
std::string entry_line(const log_entry& e, bool quick, const std::string& prefix,
                       const std::string& name) {
    std::string line = log_entry_text(e);
    if (!quick) {
        line += " // " + prefix + name;
    }
    line += '\n';
    return line;
}

// A name with a line break would spill onto a line of its own.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// The group prefix and the name of each entry's component, parsing each TP2
// file and reading each TRA file once per save.
class namer {
public:
    namer(Dc::strings& strings, Load::game& game) : strings_(strings), game_(game) {}

    std::pair<std::string, std::string> group_and_name(const log_entry& e) {
        const std::pair<std::string, std::string> unknown{"??? -> ", "???"};
        const tp_file* tp = tp2_of(e.tp2);
        if (tp == nullptr) {
            return unknown;
        }
        // The entry's own translation, in a table of its own, so the texts of
        // the running TP2 file are left as they were.
        strings_.push_trans();
        struct pop_guard {
            Dc::strings& strings;
            ~pop_guard() { strings.pop_trans(); }
        } guard{strings_};
        if (e.language >= 0 && static_cast<unsigned long long>(e.language) < tp->languages.size()) {
            const tp_lang& lang = tp->languages[static_cast<std::size_t>(e.language)];
            for (const std::string& tra : lang.lang_tra_files) {
                strings_.add_trans_strings(tra_of(Util::slashes(tra)));
            }
        }
        try {
            const tp_mod& mod = get_nth_module(*tp, e.component, true);
            std::string name = strings_.single_string_of_tlk_string(game_, mod.mod_name);
            std::string prefix;
            if (std::optional<Dlg::tlk_string> group = subcomp_group(mod)) {
                prefix = strings_.single_string_of_tlk_string(game_, *group) + " -> ";
            }
            return {one_line(std::move(prefix)), one_line(std::move(name))};
        } catch (const std::exception&) {
            return unknown;
        }
    }

private:
    // The parsed file, or null when it could not be parsed. Read as another
    // TP2 file, so its MODDER flag leaves the run's mode alone.
    const tp_file* tp2_of(const std::string& name) {
        auto it = tp2s_.find(name);
        if (it == tp2s_.end()) {
            std::optional<tp_file> parsed;
            try {
                parsed = handle_tp2_filename(*game_.paths, name);
            } catch (const std::exception&) {
            }
            it = tp2s_.emplace(name, std::move(parsed)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    // A TRA file that cannot be read adds nothing: its texts keep their
    // defaults.
    const Dc::trans_pairs& tra_of(const std::string& file) {
        auto it = tras_.find(file);
        if (it == tras_.end()) {
            Dc::trans_pairs pairs;
            try {
                pairs = Dc::get_tra_list_filename(*game_.paths, file);
            } catch (const std::exception&) {
            }
            it = tras_.emplace(file, std::move(pairs)).first;
        }
        return it->second;
    }

    Dc::strings& strings_;
    Load::game& game_;
    std::map<std::string, std::optional<tp_file>> tp2s_;
    std::map<std::string, Dc::trans_pairs> tras_;
};

}  // namespace

const char* mod_status_name(mod_status s) {
    switch (s) {
        case mod_status::Installed:
            return "Installed";
        case mod_status::Temporarily_Uninstalled:
            return "Temporarily_Uninstalled";
        case mod_status::Permanently_Uninstalled:
            return "Permanently_Uninstalled";
    }
    return "?";
}

bool log_match(std::string_view a, std::string_view b) {
    return Util::uppercase(base_name(a)) == Util::uppercase(base_name(b));
}

bool installation_log::already_installed(std::string_view tp2, long long n) const {
    for (const log_entry& e : entries) {
        if (log_match(e.tp2, tp2) && e.component == n &&
            e.status != mod_status::Permanently_Uninstalled) {
            return true;
        }
    }
    return false;
}

bool installation_log::temporarily_uninstalled(std::string_view tp2, long long n) const {
    for (const log_entry& e : entries) {
        if (log_match(e.tp2, tp2) && e.component == n &&
            e.status == mod_status::Temporarily_Uninstalled) {
            return true;
        }
    }
    return false;
}

std::optional<long long> installation_log::installed_lang_index(std::string_view tp2) const {
    for (const log_entry& e : entries) {
        if (log_match(e.tp2, tp2) && e.status != mod_status::Permanently_Uninstalled) {
            return e.language;
        }
    }
    return std::nullopt;
}

void installation_log::print() const {
    for (const log_entry& e : entries) {
        const std::string name = e.name ? "~" + *e.name + "~" : "";
        Util::log_or_print("%s %2lld %2lld %s %s\n", e.tp2.c_str(), e.language, e.component,
                           name.c_str(), mod_status_name(e.status));
    }
}

std::string installation_log::text(Dc::strings& strings, Load::game& game, bool cached,
                                   bool quick) {
    std::string out;
    out += "// Log of Currently Installed Quenk Mods\n";
    out += "// The top of the file is the 'oldest' mod\n";
    out += quick ? "// ~TP2_File~ #language_number #component_number\n"
                 : "// ~TP2_File~ #language_number #component_number // [Subcomponent Name "
                   "-> ] Component Name\n";
    namer names(strings, game);
    // A copy, so that nothing the names run can change the list being written.
    const std::vector<log_entry> written = entries;
    for (const log_entry& e : written) {
        std::string line;
        if (quick) {
            line = entry_line(e, true, "", "");
        } else {
            const std::tuple<std::string, long long, long long> key{Util::uppercase(e.tp2),
                                                                    e.language, e.component};
            auto it = cached ? names_.find(key) : names_.end();
            if (it == names_.end()) {
                it = names_.insert_or_assign(key, names.group_and_name(e)).first;
            }
            line = entry_line(e, false, it->second.first, it->second.second);
        }
        switch (e.status) {
            case mod_status::Installed:
                out += line;
                break;
            case mod_status::Permanently_Uninstalled:
                out += "// Recently Uninstalled: " + line;
                break;
            case mod_status::Temporarily_Uninstalled:
                out += temporarily_uninstalled_mark + line;
                break;
        }
    }
    return out;
}

namespace {

// The log being written; commit puts it in place, on disk before it returns.
Util::out_file open_log(Case_ins::resolver& paths, const Util::backup_writer* in_force) {
    return Util::out_file::create(paths, in_force, Util::slashes(log_file_name), true);
}

void commit_log(Util::out_file& out, const std::string& text) {
    Util::stop_hold hold;
    out.write(text);
    out.commit(true);
}

}  // namespace

std::string log_entry_text(const log_entry& e) {
    return quoted_tp2(e.tp2) + Util::sprintf(" #%lld #%lld", e.language, e.component);
}

void installation_log::save(Dc::strings& strings, Load::game& game, bool quick) {
    Util::out_file out = open_log(*game.paths, nullptr);
    Util::log_or_print("Saving This Log:\n");
    print();
    commit_log(out, text(strings, game, false, quick));
}

void installation_log::checkpoint(Dc::strings& strings, Load::game& game,
                                  const Util::backup_writer* in_force, bool quick) {
    std::string all = text(strings, game, true, quick);
    Util::out_file out = open_log(*game.paths, in_force);
    commit_log(out, all);
}

}  // namespace Tp
