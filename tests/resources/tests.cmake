# The resource tests read fixtures that the independent fixture writer makes
# at build time.
set(resource_fixtures ${CMAKE_CURRENT_BINARY_DIR}/resource_fixtures)
file(GLOB resource_fixture_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/quenkfix/*.py)
add_custom_command(
    OUTPUT ${resource_fixtures}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${resource_fixtures}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_resources.py
            ${resource_fixtures}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/make_resources.py ${resource_fixture_sources}
    COMMENT "Writing the resource fixtures")
add_custom_target(resource_fixtures DEPENDS ${resource_fixtures}/stamp)
if(TARGET resources_tests)
    add_dependencies(resources_tests resource_fixtures)
    target_compile_definitions(resources_tests PRIVATE
        QUENK_RESOURCE_FIXTURES="${resource_fixtures}")
endif()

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
