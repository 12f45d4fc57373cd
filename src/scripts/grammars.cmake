# The script layer's grammars.
quenk_grammar(quenk_scripts ids scripts)
quenk_grammar(quenk_scripts bcsparser scripts)
quenk_grammar(quenk_scripts bafparser scripts)
