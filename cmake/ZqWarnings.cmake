# SPDX-License-Identifier: MIT
# Warning flags for the project's own targets.
function(zq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  # -Wshadow=local is GCC's spelling; clang (the fuzz build) has no such option.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  else()
    target_compile_options(${target} PRIVATE -Wshadow-uncaptured-local)
  endif()
  if(ZQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC's flow analysis reports std::optional members as maybe uninitialised depending on
    # inlining decisions; keep it a warning so a different optimisation level cannot fail a build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
endfunction()
