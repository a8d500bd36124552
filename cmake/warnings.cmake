# The compiler warnings of this build in one place: every target of ours takes them through
# vell_warnings(TARGET [FLAG...]), the plug-in with stricter flags than the host, tools and tests.
# -Wall -Wextra for all, the flags given on top, and every warning an error with VELL_WERROR.
function(vell_warnings target)
  get_target_property(type ${target} TYPE)
  set(scope PRIVATE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_compile_options(${target} ${scope} -Wall -Wextra ${ARGN}
                         $<$<BOOL:${VELL_WERROR}>:-Werror>)
endfunction()
