quenk_grammar(quenk_scripts ids scripts)
