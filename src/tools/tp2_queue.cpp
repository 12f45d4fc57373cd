#include "tools/tp2_queue.h"

#include <deque>
#include <exception>
#include <utility>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/shell.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "tools/log_load.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_recover.h"
#include "tp2/language/tp_files.h"

namespace Main {

namespace {

// Modder mode stays off while a TP2 file installs and comes back afterwards,
// so a file's MODDER flag never affects its own installation.
class modder_off {
public:
    modder_off() : saved_(Util::modder_mode()) { Util::set_modder_mode(false); }
    ~modder_off() { Util::set_modder_mode(saved_); }
    modder_off(const modder_off&) = delete;
    modder_off& operator=(const modder_off&) = delete;

private:
    bool saved_;
};

[[noreturn]] void report_tp_failure(const std::string& file, const std::exception& e) {
    Util::log_and_print("ERROR: problem parsing TP file [%s]: %s\n", file.c_str(),
                        Util::printable(e).c_str());
    throw;
}

void run_script_line(Tp::install_session& session, Load::game& g, const std::string& text,
                     std::deque<std::string>& lines, const Tp::tp_options& options,
                     const Tp::string_saving& saving, const tp_runner& run) {
    const script_line l = parse_script_line(text);
    // Each line starts afresh from the run's options: its own language and
    // components, and none of the answering options.
    Tp::tp_options line_options = options;
    Tp::install_options& o = line_options.install;
    o.always_yes = false;
    o.always_uninstall = false;
    o.always_reinstall = false;
    o.forced_language = l.language;
    o.force_install_list.clear();
    o.force_uninstall_list.clear();
    o.specified_components = true;
    for (auto it = l.components.rbegin(); it != l.components.rend(); ++it) {
        Util::log_and_print("%s %lld\n", it->second.c_str(), it->first);
    }
    if (Util::file_size(*g.paths, l.tp2) < 0) {
        return;
    }
    try {
        const Tp::tp_file tp = Tp::handle_queued_tp2_filename(*g.paths, l.tp2);
        Tp::tp_handlers handlers = tp_handlers_for(
            session, [&lines](const std::string& name) { lines.push_back(name + " 0"); },
            line_options, saving);
        for (const auto& [n, mode] : l.components) {
            Tp::install_options& one = handlers.options.install;
            one.force_install_list.clear();
            one.force_uninstall_list.clear();
            (mode == "I" ? one.force_install_list : one.force_uninstall_list).push_back(n);
            modder_off off;
            run(g, handlers, l.tp2, tp);
        }
    } catch (const std::exception& e) {
        report_tp_failure(l.tp2, e);
    }
    run_at_exit_commands(*g.paths);
}

}  // namespace

script_line parse_script_line(const std::string& line) {
    const std::vector<std::string> words = Util::split_at(line, " \t");
    if (words.size() < 2) {
        throw Util::Failure("wrong installation script");
    }
    script_line l;
    l.tp2 = words[0];
    l.language = Util::int_of_string(words[1]);
    std::string mode;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string w = Util::uppercase(words[i]);
        if (w == "I" || w == "U") {
            mode = w;
        } else if (mode.empty()) {
            throw Util::Failure("wrong installation script");
        } else {
            l.components.emplace_back(Util::int_of_string(words[i]), mode);
        }
    }
    return l;
}

std::string script_line_echo(const script_line& line) {
    std::string out;
    for (auto it = line.components.rbegin(); it != line.components.rend(); ++it) {
        out += Util::sprintf("%s %lld\n", it->second.c_str(), it->first);
    }
    return out;
}

std::vector<std::string> script_lines(const std::string& text) {
    return Util::split_at(text, "\r\n");
}

Tp::tp_handlers tp_handlers_for(Tp::install_session& session,
                                std::function<void(const std::string&)> enqueue,
                                Tp::tp_options options, const Tp::string_saving& saving) {
    Tp::tp_handlers h;
    h.run_session = &session;
    h.options = std::move(options);
    h.enqueue_tp2 = std::move(enqueue);
    h.strings = saving;
    return h;
}

void install_tp2_files(Tp::install_session& session, Load::game& g,
                       const std::vector<std::string>& files,
                       const std::vector<long long>& force_install,
                       const std::vector<long long>& force_uninstall, const Tp::tp_options& options,
                       const Tp::string_saving& saving, bool& pause_at_exit, const tp_runner& run) {
    Tp::tp_options file_options = options;
    Tp::install_options& o = file_options.install;
    // A console window would close before the player read the outcome; the
    // answering and forcing options mean nobody is watching.
    pause_at_exit = !(o.always_uninstall || o.always_yes || o.always_reinstall);
    o.force_install_list = force_install;
    o.force_uninstall_list = force_uninstall;
    if (!o.force_install_list.empty() || !o.force_uninstall_list.empty()) {
        pause_at_exit = false;
    }
    load_log(*g.paths, session.log);
    std::deque<std::string> queue(files.begin(), files.end());
    const auto enqueue = [&queue](const std::string& name) {
        Util::log_only("Enqueuing [%s] for TP2 processing.\n", name.c_str());
        queue.push_back(name);
    };
    Tp::recover_stopped_run(g, tp_handlers_for(session, enqueue, file_options, saving));
    while (!queue.empty()) {
        const std::string name = std::move(queue.front());
        queue.pop_front();
        if (Util::file_size(*g.paths, name) < 0) {
            continue;
        }
        try {
            const Tp::tp_file tp = Tp::handle_queued_tp2_filename(*g.paths, name);
            modder_off off;
            run(g, tp_handlers_for(session, enqueue, file_options, saving), name, tp);
        } catch (const std::exception& e) {
            report_tp_failure(name, e);
        }
    }
}

void process_script(Tp::install_session& session, Load::game& g, const std::string& file,
                    const Tp::tp_options& options, const Tp::string_saving& saving,
                    bool& pause_at_exit, const tp_runner& run) {
    pause_at_exit = false;
    load_log(*g.paths, session.log);
    std::deque<std::string> queued;
    Tp::recover_stopped_run(
        g, tp_handlers_for(
               session, [&queued](const std::string& name) { queued.push_back(name + " 0"); },
               options, saving));
    std::string text;
    try {
        text = Util::read_whole_file(*g.paths, file);
    } catch (const std::exception&) {
        // A script that cannot be read installs nothing.
    }
    std::vector<std::string> first = script_lines(text);
    std::deque<std::string> lines(first.begin(), first.end());
    lines.insert(lines.end(), queued.begin(), queued.end());
    while (!lines.empty()) {
        const std::string line = std::move(lines.front());
        lines.pop_front();
        run_script_line(session, g, line, lines, options, saving, run);
    }
}

void run_at_exit_commands(Case_ins::resolver& paths) {
    const std::vector<std::string> commands = Util::take_at_exit_commands();
    for (const std::string& c : commands) {
        // A stop (one of these commands ended by Ctrl-C, say) skips the rest.
        Util::check_stop();
        Util::log_or_print("Executing: [%s]\n", c.c_str());
        Util::run_shell(paths, c);
    }
}

}  // namespace Main
