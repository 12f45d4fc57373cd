#include "driver/options.h"

#include "foundation/util.h"

namespace Main {

Myarg::table option_table(cells& c) {
    using namespace Myarg;
    table t;
    t.push_back({"--nogame", Set{&c.nogame}, "\tdo not load any default game files"});
    t.push_back({"--update-all", Set{&c.update_all}, "\tauto-update all Quenk setup files"});
    t.push_back({"--debug-vexil", Set{&Util::st().debug_vexil},
                 "\tenables random debugging information for the VexIL source (rarely of "
                 "interest to end-users"});
    t.push_back({"--tlkout", String{[&c](const std::string& x) { c.tlkout = x; }},
                 "X\temit X as new DIALOG.TLK"});
    t.push_back({"--ftlkout", String{[&c](const std::string& x) { c.ftlkout = x; }},
                 "X\temit X as new DIALOGF.TLK\n\nD Options:\n"});
    t.push_back({"--log", String{[](const std::string& x) { Util::init_log(x); }},
                 "X\tlog output and details to X"});
    t.push_back({"--logapp", Set{&Util::st().log_append},
                 "\tappend to log instead of overwriting"});
    t.push_back({"--autolog", Unit{[] { Util::init_log("QSETUP.DEBUG"); }},
                 "\tlog output and details to QSETUP.DEBUG"});
    t.push_back({"--process-script",
                 String{[&c](const std::string& x) { c.process_script = x; }},
                 "\tX process installation script X"});
    return t;
}

}  // namespace Main
