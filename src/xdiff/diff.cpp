/*
 * Turns two texts into a patch file, and applies a patch while sorting its rejected hunks into
 * failed and already applied. For the second job the rejects come back as one string, which is cut
 * into header and body pieces, checked to alternate, and joined again pair by pair. Each rebuilt
 * hunk is then tried in reverse on the text as it was before patching, and the result decides its
 * count and its message.
 */
#include "xdiff/diff.h"

#include <exception>
#include <vector>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "xdiff/xdiff.h"

namespace Diff {

namespace {

// "@@ -[0-9]+,[0-9]+ \+[0-9]+,[0-9]+ @@" at pos; its length, or 0.
std::size_t header_at(std::string_view s, std::size_t pos) {
    // p moves only over bytes that matched, so it never passes the end of s and substr cannot
    // throw.
    std::size_t p = pos;
    auto literal = [&](std::string_view lit) {
        if (s.substr(p, lit.size()) != lit) {
            return false;
        }
        p += lit.size();
        return true;
    };
    auto digits = [&] {
        std::size_t start = p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            ++p;
        }
        return p > start;
    };
    bool ok = literal("@@ -") && digits() && literal(",") && digits() && literal(" +") &&
              digits() && literal(",") && digits() && literal(" @@");
    return ok ? p - pos : 0;
}

struct piece {
    bool header;
    // A view into the rejects string, which has to outlive the pieces.
    std::string_view text;
};

// The rejects cut at every hunk header into header and body pieces. Headers are
// looked for at line starts only, so a body line that quotes a header does not
// cut its hunk in two.
std::vector<piece> pieces_of(std::string_view rejects) {
    std::vector<piece> out;
    std::size_t text_from = 0;
    std::size_t pos = 0;
    while (pos < rejects.size()) {
        std::size_t len = header_at(rejects, pos);
        if (len > 0) {
            if (pos > text_from) {
                out.push_back({false, rejects.substr(text_from, pos - text_from)});
            }
            out.push_back({true, rejects.substr(pos, len)});
            // The body starts right behind the closing "@@" and so keeps the header's line feed:
            // "@@ -1,1 +0,0 @@\n-a\n" gives a header of 15 bytes and the body "\n-a\n". Joining
            // the two restores the hunk exactly.
            text_from = pos + len;
            pos = text_from;
        }
        std::size_t nl = rejects.find('\n', pos);
        pos = nl == std::string_view::npos ? rejects.size() : nl + 1;
    }
    if (rejects.size() > text_from) {
        out.push_back({false, rejects.substr(text_from)});
    }
    return out;
}

// Every line indented by four blanks, carriage returns removed.
std::string display_form(std::string_view hunk) {
    std::string out;
    bool line_start = true;
    for (char c : hunk) {
        if (c == '\r') {
            continue;
        }
        if (line_start) {
            out += "    ";
        }
        out += c;
        line_start = c == '\n';
    }
    return out;
}

}  // namespace

void create_patch(Case_ins::resolver& paths, Util::backup_writer* w, std::string_view old_text,
                  std::string_view new_text, const std::string& file_name, int context) {
    try {
        std::string diff = Xdiff::xdiff_diff(old_text, new_text, context);
        Util::write_file(paths, w, file_name, diff);
    } catch (const std::exception&) {
        // Not_found replaces the original exception, so the cause has to be printed here, while it
        // is still being handled.
        Util::log_and_print("create_patch: couldn't create patch: %s\n",
                            Util::printable_current().c_str());
        throw Util::Not_found();
    }
}

patch_outcome do_patch(std::string_view text, std::string_view diff, bool verbose) {
    // The text is indexed once for the application and every check after it.
    const Xdiff::indexed_text source(text);
    Xdiff::patch_result applied = Xdiff::xdiff_patch(source, diff);
    std::vector<piece> pieces = pieces_of(applied.rejects);
    // No rejects give no pieces, which counts as paired. With an even size, pieces[i + 1] exists
    // in this loop and in the one below.
    bool paired = pieces.size() % 2 == 0;
    for (std::size_t i = 0; paired && i < pieces.size(); i += 2) {
        paired = pieces[i].header && !pieces[i + 1].header;
    }
    if (!paired) {
        Util::log_and_print("do_patch: chunk from Xdiff.diff has wrong format.");
        throw Util::Not_found();
    }
    patch_outcome out;
    // Moving the text out leaves applied.rejects in place, which the pieces still refer to.
    out.text = std::move(applied.text);
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        std::string hunk(pieces[i].text);
        hunk += pieces[i + 1].text;
        // Hunks go in one at a time, so the place where another was found cannot shift the search.
        // Only the rejects matter here; back.text is dropped.
        Xdiff::patch_result back = Xdiff::xdiff_revpatch(source, hunk);
        std::string shown = display_form(hunk);
        if (!back.rejects.empty()) {
            ++out.failed;
            Util::log_or_print("!!! FAILED PATCH CHUNK:\n");
        } else {
            ++out.already_applied;
            Util::log_or_print("*** CHUNK ALREADY APPLIED:\n");
        }
        if (verbose) {
            Util::log_or_print("%s\n", shown.c_str());
        }
    }
    return out;
}

}  // namespace Diff
