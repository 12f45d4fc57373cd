// The TP2 lexer over a generated 2 MB TP2 text shaped like a real mod: blocks of
// components with COPY, patches, expressions, strings, references and comments.

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/context.h"
#include "foundation/util.h"
#include "tp2/language/tlexer.h"

namespace {

// Measures how fast the lexer turns text into tokens, with no parser behind it. The generator
// appends numbered blocks until the text reaches the wanted size. The benchmark builds that text
// once, before timing starts, then reads it token by token to the end in each iteration.
// Tlexer::init runs ahead of the first token.
std::string generated_tp2(std::size_t size) {
    std::string out =
        "BACKUP ~mymod/backup~\nAUTHOR ~someone@example.org~\nVERSION ~v1.2~\n\n"
        "LANGUAGE ~English~ ~english~ ~mymod/tra/english/setup.tra~\n\n";
    // The size is tested only between blocks, so the text ends with a whole block, at or past the
    // wanted size, and not inside a string or a comment.
    for (int n = 0; out.size() < size; ++n) {
        const std::string i = std::to_string(n);
        out += "/* Component " + i + ": a block comment that says what it does */\n";
        out += "BEGIN @" + i + " DESIGNATED " + i;
        out += "\nREQUIRE_PREDICATE GAME_IS ~bg2ee eet~ @900\n\n";
        out += "COPY_EXISTING ~sw1h0" + i + ".itm~ ~override~\n";
        out += "\tREAD_LONG 0x64 abil_off\n\tREAD_SHORT 0x68 abil_num\n";
        out += "\tFOR (i = 0; i < abil_num; ++i) BEGIN\n";
        out += "\t\tWRITE_SHORT (abil_off + 0x38 * i + 0x1e) (%damage% + 3) // more damage\n";
        out +=
            "\t\tPATCH_IF (THIS BAND 0b1000) AND NOT (\"%SOURCE_RES%\" STRING_EQUAL_CASE ~x~) "
            "THEN BEGIN\n\t\t\tSAY NAME2 #" +
            i + "\n\t\t\tSAY DESC !-" + i + "\n\t\tEND\n";
        out +=
            "\tEND\n\tLPF ALTER_EFFECT INT_VAR match_opcode = 12 parameter2 = 0 "
            "STR_VAR resource = ~spwi" +
            i + "~ END\nBUT_ONLY_IF_IT_CHANGES\n\n";
        out += "ACTION_IF FILE_EXISTS_IN_GAME ~ar" + i +
               ".are~ THEN BEGIN\n"
               "  OUTER_SPRINT name ~Some longer text for the player, with punctuation.~\n"
               "  OUTER_SET count = count + 1 ** 2 >> 1\n  PRINT @" +
               i + " [SND" + i +
               "]\n"
               "END ELSE BEGIN\n  FAIL ~missing area~\nEND\n\n";
    }
    return out;
}

void BM_tp2_lexer(benchmark::State& state) {
    Tlexer::init();
    const std::string text = generated_tp2(2 << 20);
    std::size_t tokens = 0;
    for (auto _ : state) {
        // A pass reads its buffer to the end, so the next one needs a new buffer; making it is
        // part of the measured time.
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("bench.tp2", text);
        Util::context_guard adopted;
        // Reset in each pass, so the reported counter is the tokens of one pass, whatever the
        // number of iterations.
        tokens = 0;
        // The end token stops the loop and is not counted.
        while (Tlexer::initial(*lb).kind != Tlexer::token_kind::EOF_) {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_tp2_lexer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
