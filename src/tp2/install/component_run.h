#pragma once
// One component's state while it installs. install_path makes the object where
// the component starts and it is gone with it; what the component runs reaches
// it through its TP2 file's run (tp_run::component), the patches through their
// handlers (the patch layer sees its component_state part).

#include <optional>
#include <string>

#include "foundation/files.h"
#include "strings/dc.h"
#include "tp2/patch/component.h"

namespace Tp {

// The string tables when a component begins: its new strings, how often the
// tables had been written, and whether memory differed from them.
struct tables_mark {
    Dc::strings_mark strings;
    long long saves = 0;
    bool dialog_mod = false;
    bool dialogf_mod = false;
};

struct component_run : component_state {
    // The UNSETSTR record: how to undo the component's string changes goes
    // there before the tables on disk hold them. Empty once it no longer runs.
    std::string strset_record;
    // The string tables when it began, for a rollback.
    tables_mark tables;

    // Opens component n's backups in folder: writer is theirs until
    // close_backup, which closes the uninstall list.
    void open_backup(const std::string& folder, int n, Case_ins::resolver& paths) {
        backup_.emplace(folder, n, paths);
        writer = &backup_->writer();
    }
    void close_backup() {
        writer = nullptr;
        backup_.reset();
    }

private:
    std::optional<Util::component_backup> backup_;
};

// The writer of the component running, or null when none runs.
inline Util::backup_writer* writer_of(const component_run* c) {
    return c != nullptr ? c->writer : nullptr;
}

}  // namespace Tp
