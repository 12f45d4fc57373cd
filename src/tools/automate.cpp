/*
 * Writes TP2 text for the files in a list of folders: a COPY line per supported file, then a SAY
 * line per string reference worth keeping. automate() walks the folders and hands each non-empty
 * entry to process(), which takes the kind from the extension, loads the contents and calls
 * convert(). convert() knows the offsets for each kind, and they all end in consider(), which
 * decides whether a line is written. One const run carries the game, the minimum and the output
 * through these calls.
 */
#include "tools/automate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/load_effects.h"
#include "resources/tlk.h"

namespace Automate {

namespace {

// The opcode that displays a string: its parameter 1 is a string reference.
constexpr long long display_string_opcode = 139;

// Holds references, so it must not outlive the arguments of automate().
struct run {
    Load::game& g;
    long long min;
    const Main::output& out;
};

void consider(const run& r, std::string_view contents, long long offset, const std::string& label) {
    const long long ref = Util::int32_of_str_off(contents, offset);
    // With min 1000 and a table of 5000 strings, references 1001 to 4999 pass. The test against 0
    // matters when min is negative: it still drops 0 and anything below.
    if (ref > r.min && ref > 0 && ref < static_cast<long long>(r.g.dialog.size())) {
        const Tlk::table* female = r.g.dialogf ? &*r.g.dialogf : nullptr;
        r.out.write(Util::sprintf("  SAY %s %s %s\n", label.c_str(),
                                  Tlk::pretty_print_q(r.g.dialog, ref, true).c_str(),
                                  Tlk::pretty_print_opt(female, ref).c_str()));
    }
}

std::string hex(long long offset) {
    return Util::sprintf("0x%llx", offset);
}

void consider_hex(const run& r, std::string_view contents, long long offset) {
    consider(r, contents, offset, hex(offset));
}

void consider_effects(const run& r, std::string_view contents) {
    for (const Load::effect& e : Load::eff_of_spl_itm(contents)) {
        if (e.opcode == display_string_opcode) {
            // e.offset counts from the start of contents, so an effect at 0x90 gets the label
            // 0x94.
            consider_hex(r, contents, e.offset + 4);
        }
    }
}

void consider_area(const run& r, std::string_view contents) {
    const std::string sig = Util::get_string_of_size(contents, 0, 8);
    long long count_at = 0;
    if (sig == "AREAV1.0") {
        count_at = 90;
    } else if (sig == "AREAV9.1") {
        count_at = 106;
    } else {
        // Goes into the generated text as a comment line, after the COPY that process() has
        // already written.
        r.out.write(Util::sprintf("  // %s files not supported\n", sig.c_str()));
        return;
    }
    const long long count = Util::short_of_str_off(contents, count_at);
    // The base directly follows the two-byte count. Going through uint32_t keeps a base of
    // 0x80000000 or more positive.
    const long long base =
        static_cast<std::uint32_t>(Util::int32_of_str_off(contents, count_at + 2));
    for (long long i = 0; i < count; ++i) {
        // With base 1000, entry 2 is read at 1000 + 392 + 100 = 1492.
        consider_hex(r, contents, base + 196 * i + 100);
    }
}

void convert(const run& r, const std::string& kind, std::string_view contents) {
    if (kind == "ARE") {
        consider_area(r, contents);
    } else if (kind == "CRE") {
        consider(r, contents, 8, "NAME1");
        consider(r, contents, 12, "NAME2");
        // Both ends are included, which makes 100 references.
        for (long long off = 164; off <= 560; off += 4) {
            consider_hex(r, contents, off);
        }
    } else if (kind == "ITM" || kind == "SPL") {
        consider(r, contents, 8, "NAME1");
        consider(r, contents, 12, "NAME2");
        consider(r, contents, 80, "UNIDENTIFIED_DESC");
        if (kind == "ITM") {
            consider(r, contents, 84, "DESC");
        }
        consider_effects(r, contents);
    } else if (kind == "EFF") {
        for (const Load::effect& e : Load::eff_of_eff(contents)) {
            if (e.opcode == display_string_opcode) {
                // The label is fixed because the offset is: 28 is 0x1c.
                consider(r, contents, 28, "0x1c");
            }
        }
    } else if (kind == "STO") {
        consider(r, contents, 12, "NAME2");
    }
}

bool is_convertible(const std::string& kind) {
    return kind == "ARE" || kind == "CRE" || kind == "EFF" || kind == "ITM" || kind == "SPL" ||
           kind == "STO";
}

void process(const run& r, const std::string& path, const std::string& name) {
    const std::string kind = Util::uppercase(Util::split(name).second);
    try {
        // Tested before anything is written, so an unsupported file leaves no COPY line in the
        // output.
        if (!is_convertible(kind)) {
            Util::log_and_print("Not automating [%s]\n", path.c_str());
            return;
        }
        // Written before the load: a file that fails to load or convert keeps its COPY line and
        // the SAY lines reached so far, and the error goes to the log.
        r.out.write(Util::sprintf("\nCOPY %-30s %-30s\n", ("~" + path + "~").c_str(),
                                  ("~override/" + name + "~").c_str()));
        const std::string contents = Util::load_file(*r.g.paths, path);
        convert(r, kind, contents);
    } catch (const Util::Error&) {
        const std::string text = Util::printable_current();
        Util::log_and_print("Error automating [%s] : %s \n", path.c_str(), text.c_str());
    }
}

}  // namespace

void automate(Load::game& g, const std::vector<std::string>& folders, long long min,
              const Main::output& out) {
    const run r{g, min, out};
    for (const std::string& folder : folders) {
        const struct stat sb = Case_ins::unix_stat(folder);
        if (S_ISREG(sb.st_mode)) {
            continue;
        }
        Case_ins::dir_ptr dir = Case_ins::unix_opendir(folder);
        // Entries in the order the listing gives them; "." and ".." and
        // sub-folders go through like files when their size is not 0.
        while (const struct dirent* e = ::readdir(dir.get())) {
            // Copied at once, since the next readdir() may overwrite the entry.
            const std::string name = e->d_name;
            const std::string path = folder + "/" + name;
            if (Util::file_size(*g.paths, path) > 0) {
                process(r, path, name);
            }
        }
    }
}

}  // namespace Automate
