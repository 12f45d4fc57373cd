/*
 * Builds the text of a synthetic mod file from fixed pieces and a running component number, so the
 * same arguments give the same text. A fixed preamble comes first, then whole components are
 * appended until the requested size is reached. The text has to stay valid for the grammar: a
 * construct that the parser refuses anywhere in it would end the parse of the whole file.
 */
#pragma once
// A generated TP2 file shaped like a large real mod, for the grammar's size
// test and its benchmark: macros, languages, and components full of COPY
// actions with long file lists, byte patches, loops, expressions, strings of
// every kind, else-if chains of PATCH_IF and nested ACTION_IFs.

#include <string>

namespace Generated {

// About `size` bytes; each component's else-if chain is `chain` deep.
inline std::string tp2(std::size_t size, int chain) {
    // The order matters to the grammar: BACKUP, AUTHOR, the flags, then the languages, and
    // components last.
    std::string out =
        "BACKUP ~mymod/backup~\nAUTHOR ~someone@example.org~\n"
        "AUTO_TRA ~mymod/tra/%s~\nALLOW_MISSING ~ar0001.are~ ~x.itm~\n"
        "ALWAYS\n  OUTER_SET mymod_version = 12\n  INCLUDE ~mymod/lib/functions.tpa~\nEND\n"
        "DEFINE_PATCH_MACRO ~fix_header~ BEGIN\n  LOCAL_SET off = 0\n"
        "  LOCAL_SPRINT name ~~\n  READ_LONG 0x64 off\n  WRITE_SHORT off + 0x20 0\nEND\n"
        "LANGUAGE ~English~ ~english~ ~mymod/tra/english/setup.tra~\n"
        "LANGUAGE ~Deutsch~ ~german~ ~mymod/tra/english/setup.tra~ ~mymod/tra/german/setup.tra~\n"
        "\n";
    // The size is tested before a component is added, so the result overshoots by up to one
    // component. A size no larger than the preamble gives no component at all.
    for (int n = 0; out.size() < size; ++n) {
        const std::string i = std::to_string(n);
        out += "/* Component " + i + ": what it does, in a block comment */\n";
        out += "BEGIN @" + i + " DESIGNATED " + i + "\nSUBCOMPONENT @" + i + " (x = " + i +
               ")\nREQUIRE_PREDICATE GAME_IS ~bg2ee eet~ @900\n\n";
        out += "COPY_EXISTING ~sw1h0" + i + ".itm~ ~override~\n";
        for (int k = 0; k < 12; ++k) {
            // Names can repeat, as k = 1 with n = 11 and k = 11 with n = 1 both give ax1h0111.
            // That does no harm while the text is parsed and not installed.
            out += "              ~ax1h0" + std::to_string(k) + i + ".itm~ ~override~\n";
        }
        out += "  READ_LONG 0x64 abil_off\n  READ_SHORT 0x68 abil_num ELSE 0\n";
        out += "  FOR (i = 0; i < abil_num; i += 1) BEGIN\n";
        out += "    WRITE_SHORT (abil_off + 0x38 * i + 0x1e) (%damage% + 3) // more damage\n";
        out +=
            "    PATCH_IF (THIS BAND 0b1000) AND NOT (~%SOURCE_RES%~ STRING_EQUAL_CASE ~x~) "
            "THEN BEGIN\n      SAY NAME2 #" +
            i +
            "\n      SAY DESC ~A longer text, shown in "
            "the game~ [SND" +
            i + "]\n    END\n  END\n";
        out += "  PATCH_IF type = 0 BEGIN\n    WRITE_BYTE 0x1c 1\n  END";
        // The first PATCH_IF was written above, so the loop starts at 1: a chain of 3 tests type =
        // 0, 1 and 2. A chain of 1 or less leaves the single test.
        for (int k = 1; k < chain; ++k) {
            out += " ELSE PATCH_IF type = " + std::to_string(k) + " BEGIN\n    WRITE_BYTE 0x1c " +
                   std::to_string(k + 1) + "\n  END";
        }
        out += " ELSE BEGIN\n    PATCH_PRINT ~unknown type %type%~\n  END\n";
        out +=
            "  LAUNCH_PATCH_MACRO ~fix_header~\n  SPRINT name $names(~%i%~ 2)\n"
            "  REPLACE_TEXTUALLY CASE_INSENSITIVE ~foo\\(bar\\)?~ ~baz~\n"
            "BUT_ONLY_IF_IT_CHANGES\n\n";
        // The nested ACTION_IF sits inside a BEGIN block, as this grammar takes no ACTION_IF
        // directly after ELSE.
        out += "ACTION_IF FILE_EXISTS_IN_GAME ~ar" + i +
               ".are~ THEN BEGIN\n"
               "  OUTER_SPRINT name ~Some longer text for the player, with punctuation.~\n"
               "  OUTER_SET count = count + 1 ** 2 >> 1 ? 3 : 4\n  PRINT @" +
               i +
               "\n"
               "  ACTION_IF count > 2 THEN BEGIN\n    COPY ~mymod/files/a" +
               i +
               ".bcs~ ~override~\n      EVALUATE_BUFFER\n  END\n"
               "END ELSE BEGIN\n  FAIL ~missing area~\nEND\n\n";
    }
    return out;
}

}  // namespace Generated
