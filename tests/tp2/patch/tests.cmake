# The one-line text of whole TP2 trees that the grammar tests compare.
target_sources(tp2_patch_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tp2/patch/tree_text.cpp)
