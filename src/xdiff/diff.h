#pragma once
// Script patches: writing the unified diff between two versions of a text into
// a patch file, and applying such a diff while telling the hunks that failed from
// those the text already holds.

#include <string>
#include <string_view>

namespace Case_ins {
class resolver;
}

namespace Util {
class backup_writer;
}

namespace Diff {

// Writes the diff that turns old_text into new_text, with `context` lines of
// context, into file_name through the backed-up writer w. Any failure prints
// "create_patch: couldn't create patch: %s\n" and raises Not_found.
void create_patch(Case_ins::resolver& paths, Util::backup_writer* w, std::string_view old_text,
                  std::string_view new_text, const std::string& file_name, int context);

struct patch_outcome {
    std::string text;         // the patched text
    int failed = 0;           // hunks that neither apply nor are applied already
    int already_applied = 0;  // hunks whose change the text already holds
};

// Applies diff to text. Each hunk that does not apply is printed as failed, or as
// already applied when applying it in reverse succeeds; verbose adds the hunk
// itself, indented. Rejects that are not in hunk form print "do_patch: chunk from
// Xdiff.diff has wrong format." and raise Not_found.
patch_outcome do_patch(std::string_view text, std::string_view diff, bool verbose);

}  // namespace Diff
