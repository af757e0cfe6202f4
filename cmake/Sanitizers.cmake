# The sanitizer leg instruments everything we compile; third-party libraries
# (PDFium, Qt, OpenSSL) stay as shipped.
if(OVIDEX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

if(OVIDEX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OVIDEX_FUZZ needs clang (libFuzzer)")
endif()
