# ovidex_warnings(target): the project's warning set on one target.
function(ovidex_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
  if(OVIDEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
