#include "tools/string_tables.h"

#include <cstddef>
#include <vector>

#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/dc.h"

namespace Main {

namespace {

// Forgets the appended strings a rollback has cut from the table since: they
// were never added.
void forget_cut_strings(string_outputs& s, const Load::game& g) {
    std::vector<added_string>& added = s.added;
    while (!added.empty() && added.back().strref >= g.dialog.size()) {
        added.pop_back();
    }
}

void append_quietly(string_outputs& s, Dc::strings& strings, Load::game& g) {
    Dc::new_strings& queue = strings.strings_to_add;
    forget_cut_strings(s, g);
    if (queue.empty()) {
        return;
    }
    const std::size_t first = g.dialog.size();
    // In slices: the queue holds each text once, the tables' entries twice.
    queue.append_queue(
        [&](std::vector<Tlk::lse>& texts) { Load::append_strings(g, texts, /*announce=*/false); });
    for (std::size_t i = first; i < g.dialog.size(); ++i) {
        s.added.push_back(added_string{i, g.dialog[i].text.size()});
    }
}

// A save after a component: on disk before the log says the component is
// installed, and backed up only by "--backup", never as a component's file.
// written is set as soon as a table on disk is replaced.
void save_during_run(string_outputs& s, Dc::strings& strings, Util::backup_writer* backup,
                     Load::game& g, bool& written) {
    append_quietly(s, strings, g);
    if (s.tlkout && g.dialog_mod) {
        Tlk::write_tlk(*g.paths, backup, g.dialog, *s.tlkout, true);
        written = true;
        Util::log_only("[%s] saved, %d string entries\n", s.tlkout->c_str(),
                       static_cast<int>(g.dialog.size()));
        g.dialog_mod = false;
        s.dialog_written = true;
    }
    if (s.ftlkout && g.dialogf && g.dialogf_mod) {
        Tlk::write_tlk(*g.paths, backup, *g.dialogf, *s.ftlkout, true);
        written = true;
        Util::log_only("[%s] saved, %d string entries\n", s.ftlkout->c_str(),
                       static_cast<int>(g.dialogf->size()));
        g.dialogf_mod = false;
        s.dialogf_written = true;
    }
}

}  // namespace

Tp::string_saving string_saving(string_outputs& outputs, Dc::strings& strings,
                                Util::backup_writer* backup) {
    Tp::string_saving s;
    s.dialog = outputs.tlkout.has_value();
    s.dialogf = outputs.ftlkout.has_value();
    s.save = [&outputs, &strings, backup](Load::game& g, bool& written) {
        save_during_run(outputs, strings, backup, g, written);
    };
    return s;
}

void append_queued_strings(string_outputs& s, Dc::strings& strings, Load::game& g) {
    const Dc::new_strings& queue = strings.strings_to_add;
    if (!s.tlkout && !s.ftlkout) {
        if (!queue.empty()) {
            Util::log_or_print(
                "You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n",
                static_cast<int>(queue.size()));
        }
        return;
    }
    append_quietly(s, strings, g);
    if (!s.added.empty()) {
        long long chars = 0;
        for (const added_string& a : s.added) {
            chars += static_cast<long long>(a.chars);
        }
        Util::log_or_print("%lld characters, %d entries added to DIALOG.TLK\n", chars,
                           static_cast<int>(s.added.size()));
    }
}

void save_changed_tables(const string_outputs& s, Load::game& g, Util::backup_writer* backup) {
    if (s.tlkout && (g.dialog_mod || s.dialog_written)) {
        if (g.dialog_mod) {
            Tlk::save_tlk(*g.paths, backup, *s.tlkout, g.dialog, *s.tlkout);
        } else {
            Util::log_and_print("[%s] created, %d string entries\n", s.tlkout->c_str(),
                                static_cast<int>(g.dialog.size()));
        }
    }
    if (s.ftlkout && g.dialogf && (g.dialogf_mod || s.dialogf_written)) {
        if (g.dialogf_mod) {
            Tlk::save_tlk(*g.paths, backup, *s.ftlkout, *g.dialogf, *s.ftlkout);
        } else {
            Util::log_and_print("[%s] created, %d string entries\n", s.ftlkout->c_str(),
                                static_cast<int>(g.dialogf->size()));
        }
    }
}

}  // namespace Main
