# The layers, bottom to top, as written once in cmake/layers.txt.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt QUENK_LAYERS REGEX "^[^# ]")

# quenk_library(NAME DIR DEPS...): one static library per source folder, made of
# every .cpp in it, linking only the libraries below it.
function(quenk_library name dir)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    # A folder without sources yet (or holding only a grammar) still gets a
    # library, so the layers link the same way from the start.
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${QUENK_WARNINGS})
    if(ARGN)
        target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
endfunction()

# quenk_grammar(LIB NAME DIR [BISON_FLAGS...]): adds DIR/NAME.y (bison) and,
# when present, DIR/NAME.l (reentrant flex) to LIB, generated into the build
# folder.
function(quenk_grammar lib name dir)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${dir})
    file(MAKE_DIRECTORY ${out})
    string(JOIN " " extra ${ARGN})
    bison_target(${lib}_${name}_parser ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${name}.y
                 ${out}/${name}_parser.cpp
                 DEFINES_FILE ${out}/${name}_parser.h
                 COMPILE_FLAGS "-Wall ${extra}")
    set(gen ${BISON_${lib}_${name}_parser_OUTPUTS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${name}.l)
        flex_target(${lib}_${name}_scanner ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${name}.l
                    ${out}/${name}_scanner.cpp
                    DEFINES_FILE ${out}/${name}_scanner.h)
        add_flex_bison_dependency(${lib}_${name}_scanner ${lib}_${name}_parser)
        list(APPEND gen ${FLEX_${lib}_${name}_scanner_OUTPUTS})
    endif()
    # Generated code is not ours to keep warning-clean.
    set_source_files_properties(${gen} PROPERTIES COMPILE_OPTIONS "-w")
    target_sources(${lib} PRIVATE ${gen})
    target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
