# What every target that calls qpdf needs, and passes on to what links it:
# its headers' settings, and qpdf. qpdf 11's JSON.hh keeps std::vector<JSON>
# inside JSON itself, which clang rejects in C++20 (constexpr vector); the
# files that include qpdf (the arguments after target) are C++17 there.
function(ovidex_use_qpdf target)
  find_library(QPDF_LIBRARY qpdf REQUIRED)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PUBLIC POINTERHOLDER_TRANSITION=4)
  set_source_files_properties(${ARGN} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-std=c++17>")
  target_link_libraries(${target} PUBLIC ${QPDF_LIBRARY})
  ovidex_warnings(${target})
endfunction()

# ovidex_qpdf_module(TARGET LIBRARY SOURCE): a module beside the program that
# calls qpdf, so that qpdf (with the TLS and image libraries it pulls in) is
# loaded only when its work is asked for, never at start-up. It is made of
# LIBRARY's own object of SOURCE, which holds the module's entry points, and
# what they reach of LIBRARY: the library is compiled once for the module
# and the programs that link it.
function(ovidex_qpdf_module target library source)
  add_library(${target} MODULE
    "$<FILTER:$<TARGET_OBJECTS:${library}>,INCLUDE,/${source}\\.o$>")
  target_link_libraries(${target} PRIVATE ${library})
  ovidex_warnings(${target})
endfunction()
