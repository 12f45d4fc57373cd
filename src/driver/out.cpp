/*
 * Decides where a tool's text goes and sends it there. A name given to set() becomes either the
 * folder or the file; a file also becomes the channel, which channel() opens at the first use and
 * keeps open until another file is named or the destination is destroyed. Tools get at this
 * through tool_output(), whose callbacks write, flush and derive paths from input names. The
 * options have to be read before tool_output() is called, because it copies the folder, file and
 * append settings.
 */
#include "driver/out.h"

#include <sys/stat.h>

#include <cstdarg>
#include <exception>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"

namespace Main {

namespace {

// A failed stat counts as no folder, so set() takes a name that does not exist yet as an output
// file.
bool is_directory(const std::string& name) {
    struct stat sb;
    return ::stat(Util::slashes(name).c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

void close_channel(out_destination& o) {
    if (o.chan != nullptr) {
        std::fclose(o.chan);
        // The null pointer keeps the destructor from closing the file twice and tells channel() to
        // open one again.
        o.chan = nullptr;
    }
}

// The input name is replaced only when exactly one of folder and file is set. With dir "out", name
// "game/FOO.DLG" and exts {"dlg"}, the folder branch builds "out/FOO.DLG" and the extension step
// cuts it to "out/FOO".
std::string boringness(const out_destination& o, const std::string& name,
                       const std::vector<std::string>& exts, bool vexil) {
    const bool no_dir = o.dir == ".";
    const bool no_file = o.file.empty();
    std::string r;
    if (no_dir && no_file) {
        if (vexil) {
            Util::log_and_print("no --out\n");
        }
        r = name;
    } else if (!no_dir && !no_file) {
        if (vexil) {
            Util::log_and_print("You're a pervert, decide where to put your stuff!\n");
        }
        r = name;
    } else if (!no_file) {
        if (vexil) {
            Util::log_and_print("--out a_file: %s\n", o.file.c_str());
        }
        r = o.file;
    } else {
        if (vexil) {
            Util::log_and_print("--out a_dir: %s\n", o.dir.c_str());
        }
        auto [b, e] = Util::split(Util::leaf_name(name));
        const char last = o.dir.empty() ? '\0' : o.dir.back();
        r = o.dir + (last == '/' || last == '\\' ? "" : "/") + b + "." + e;
    }
    // The extension as Util::split finds it: after the last dot no slash follows.
    const std::size_t dot = r.rfind('.');
    // A dot in a folder name does not count: "a.b/c" has a slash after its last dot and is
    // returned whole.
    if (dot == std::string::npos || r.find('/', dot) != std::string::npos) {
        return r;
    }
    const std::string ext = Util::uppercase(r.substr(dot + 1));
    for (const std::string& x : exts) {
        if (Util::uppercase(x) == ext) {
            r.erase(dot);
            break;
        }
    }
    return r;
}

}  // namespace

out_destination::~out_destination() {
    close_channel(*this);
}

void out_destination::set(bool appending, const std::string& name) {
    append = appending;
    if (is_directory(name)) {
        // A file named earlier stays in force with its channel, so folder and file can both be
        // set.
        dir = name;
        return;
    }
    file = name;
    close_channel(*this);
    chan_path = Util::slashes(name);
    // Kept apart from append, which a later folder option changes without affecting how this file
    // is opened.
    chan_append = appending;
}

std::FILE* out_destination::channel() {
    if (chan_path.empty()) {
        return stdout;
    }
    if (chan == nullptr) {
        // Both modes create the file with the process's default permissions.
        chan = std::fopen(chan_path.c_str(), chan_append ? "a" : "w");
        if (chan == nullptr) {
            Util::raise_sys_error(chan_path);
        }
    }
    return chan;
}

void out_destination::print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = Util::vsprintf(fmt, ap);
    va_end(ap);
    write(text);
}

void out_destination::write(std::string_view text) {
    // The channel is fetched before the empty check, so even empty text creates the file.
    std::FILE* f = channel();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        Util::raise_sys_error(chan_path.empty() ? "stdout" : chan_path);
    }
}

void out_destination::flush() {
    std::fflush(channel());
}

std::string handle_out_boringness(const out_destination& d, const std::string& name,
                                  const std::vector<std::string>& exts, const Util::flags& flags) {
    const bool vexil = flags.debug_vexil;
    if (vexil) {
        Util::log_and_print("\n\nhandle_out_boringness received %s as a file name.\n",
                            name.c_str());
    }
    std::string r;
    try {
        r = boringness(d, name, exts, vexil);
    } catch (const std::exception&) {
        if (vexil) {
            Util::log_and_print("something happened...\nDefaulting to %s\n", name.c_str());
        }
        // The fallback is the input name with its extension still on.
        return name;
    }
    if (vexil) {
        Util::log_and_print("handle_out_boringness returns %s\n", r.c_str());
    }
    return r;
}

output tool_output(out_destination& d, Util::backup_writer* backup, const Util::flags& flags) {
    output o;
    o.backup = backup;
    o.write = [&d](std::string_view text) { d.write(text); };
    o.flush = [&d] { d.flush(); };
    // flags is captured by value, so the callback does not depend on the caller's object; d is
    // captured by reference.
    o.path_for = [&d, flags](const std::string& name, const std::vector<std::string>& exts) {
        return handle_out_boringness(d, name, exts, flags);
    };
    o.dir = d.dir;
    o.file = d.file;
    o.append = d.append;
    return o;
}

}  // namespace Main
