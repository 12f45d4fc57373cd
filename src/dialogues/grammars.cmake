quenk_grammar(quenk_dialogues d dialogues)
