# A small grammar that exercises the parser engine: nested parses, rejection,
# deep recursion and entry points.
quenk_grammar(foundation_tests nest foundation)
target_sources(foundation_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/foundation/nest_driver.cpp)
