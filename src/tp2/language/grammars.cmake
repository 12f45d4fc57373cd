# The TP2 grammar. Its conflicts are known and pinned by %expect; bison would
# search for examples of each on every build, which takes long and says
# nothing new.
quenk_grammar(quenk_tp2_language tp2 tp2/language -Wno-counterexamples)
