# What every target that calls qpdf needs: its headers' settings, and qpdf.
# qpdf 11's JSON.hh keeps std::vector<JSON> inside JSON itself, which clang
# rejects in C++20 (constexpr vector); qpdf_source, the one file that
# includes qpdf, is C++17 there.
function(ovidex_use_qpdf target qpdf_source)
  find_library(QPDF_LIBRARY qpdf REQUIRED)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE POINTERHOLDER_TRANSITION=4)
  set_source_files_properties(${qpdf_source} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-std=c++17>")
  target_link_libraries(${target} PRIVATE ${QPDF_LIBRARY})
  ovidex_warnings(${target})
endfunction()

# ovidex_qpdf_module(TARGET SOURCE): a module beside the program that calls
# qpdf, so that qpdf (with the TLS and image libraries it pulls in) is loaded
# only when its work is asked for, never at start-up.
function(ovidex_qpdf_module target source)
  add_library(${target} MODULE ${source})
  ovidex_use_qpdf(${target} ${source})
endfunction()

# ovidex_qpdf_helper(TARGET OUTPUT_NAME QPDF_SOURCE [SOURCE...]): a helper
# program beside the program that calls qpdf in QPDF_SOURCE; qpdf and what
# it builds live only as long as the helper runs.
function(ovidex_qpdf_helper target output_name qpdf_source)
  add_executable(${target} ${qpdf_source} ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  ovidex_use_qpdf(${target} ${qpdf_source})
endfunction()
