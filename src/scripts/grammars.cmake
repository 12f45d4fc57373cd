# The script layer's grammars.
quenk_grammar(quenk_scripts bcsparser scripts)
