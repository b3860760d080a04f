# SPDX-License-Identifier: MIT
# zq_python_site_dir(<python3> <prefix> <variable>)
#
# Sets <variable> to the directory, relative to <prefix>, where the interpreter <python3> looks
# for modules installed below that prefix: the first of its site directories that lies in <prefix>'s
# lib directories (Debian's python3: lib/python3/dist-packages below /usr,
# lib/python3.X/dist-packages below /usr/local).  Below a prefix the interpreter does not search,
# it is the interpreter's own layout (lib/python3.X/site-packages), which PYTHONPATH then names.
function(zq_python_site_dir python3 prefix variable)
  set(script [=[
import os, site, sys, sysconfig
prefix = os.path.normpath(sys.argv[1])
for directory in site.getsitepackages():
    relative = os.path.relpath(os.path.normpath(directory), prefix)
    if relative.split(os.sep)[0] in ("lib", "lib64"):
        print(relative)
        break
else:
    own = sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(own, prefix))
]=])
  execute_process(COMMAND ${python3} -I -c "${script}" "${prefix}"
    OUTPUT_VARIABLE directory OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR directory STREQUAL "")
    message(FATAL_ERROR "${python3} cannot name its site directory below ${prefix}")
  endif()
  set(${variable} "${directory}" PARENT_SCOPE)
endfunction()
