# Creature files written by the fixture writer at build time, read by the tests
# from QUENK_CRE_FIXTURES.
set(quenk_cre_fixtures ${CMAKE_CURRENT_BINARY_DIR}/resources/cre)
add_custom_command(
    OUTPUT ${quenk_cre_fixtures}/v10_canonical.cre
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/fixtures
            ${Python3_EXECUTABLE} -m quenkfix.cre ${quenk_cre_fixtures}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/quenkfix/cre.py
    COMMENT "Writing creature fixtures")
add_custom_target(quenk_cre_fixtures DEPENDS ${quenk_cre_fixtures}/v10_canonical.cre)
add_dependencies(resources_tests quenk_cre_fixtures)
target_compile_definitions(resources_tests PRIVATE QUENK_CRE_FIXTURES="${quenk_cre_fixtures}")
