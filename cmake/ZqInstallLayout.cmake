# SPDX-License-Identifier: MIT
# Where the project installs, and installed directories that are 0755 whatever the umask.
#
# CMake creates missing directories during installation with mkdir, which the umask of the one
# who installs restricts (umask 077 gives 0700 directories nobody else can enter).  So every
# installation first notes which directories on the way to the project's destinations do not
# exist yet, and at its end gives exactly those 0755; directories that were there already are
# left as they were.

# On a multiarch system (Debian) libraries go to lib/<architecture> below any prefix; the dynamic
# loader searches it below /usr and /usr/local alike.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

# The udev rule goes where udev reads it, whatever the installation prefix: the udevdir that
# udev's pkg-config file names, else /usr/lib/udev.  -DZQ_UDEV_RULES_DIR=... overrides it (a
# relative directory stays below the prefix, for installing without root).
if(NOT DEFINED ZQ_UDEV_RULES_DIR)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(ZQ_UDEV_DIR udev udevdir)
  endif()
  if(NOT ZQ_UDEV_DIR)
    set(ZQ_UDEV_DIR /usr/lib/udev)
  endif()
  set(ZQ_UDEV_RULES_DIR ${ZQ_UDEV_DIR}/rules.d CACHE PATH "Where the udev rule is installed")
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every directory the project installs into (relative ones below the prefix); parts that install
# elsewhere add theirs with zq_install_directory().
set_property(GLOBAL PROPERTY ZQ_INSTALL_DIRS
  ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_INCLUDEDIR}
  ${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_LIBDIR}/cmake/zq312
  ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DATADIR}/zq312/schemas
  ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  ${CMAKE_INSTALL_DATADIR}/metainfo ${CMAKE_INSTALL_DATADIR}/bash-completion/completions ${ZQ_UDEV_RULES_DIR})
function(zq_install_directory dir)
  set_property(GLOBAL APPEND PROPERTY ZQ_INSTALL_DIRS ${dir})
endfunction()
set(ZQ_INSTALL_DIRS_FILE ${CMAKE_BINARY_DIR}/zq_install_directories.cmake)

# The first install rule: notes the destinations that do not exist yet, and each missing
# directory on the way to them.
function(zq_note_missing_install_directories)
  install(CODE "
    set(zq_created_dirs \"\")
    include(\"${ZQ_INSTALL_DIRS_FILE}\" OPTIONAL)
    foreach(dir IN LISTS zq_install_dirs)
      if(NOT IS_ABSOLUTE \"\${dir}\")
        set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
      endif()
      set(dir \"\$ENV{DESTDIR}\${dir}\")
      while(NOT EXISTS \"\${dir}\")
        list(APPEND zq_created_dirs \"\${dir}\")
        get_filename_component(dir \"\${dir}\" DIRECTORY)
      endwhile()
    endforeach()
  " ALL_COMPONENTS)
endfunction()

# The last install rule: the directories the installation created become 0755.  Below a staging
# directory (DESTDIR, as debhelper uses) every directory on the way to an installed file is the
# installation's own.
function(zq_open_created_install_directories)
  get_property(dirs GLOBAL PROPERTY ZQ_INSTALL_DIRS)
  file(WRITE ${ZQ_INSTALL_DIRS_FILE} "set(zq_install_dirs \"${dirs}\")\n")
  install(CODE "
    set(zq_open_dirs \${zq_created_dirs})
    set(stage \"\$ENV{DESTDIR}\")
    string(LENGTH \"\${stage}\" stage_length)
    if(stage_length GREATER 0)
      foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        get_filename_component(dir \"\${file}\" DIRECTORY)
        string(FIND \"\${dir}/\" \"\${stage}/\" at)
        if(NOT at EQUAL 0)
          set(dir \"\${stage}\${dir}\") # the manifest may name files without the staging directory
        endif()
        string(FIND \"\${dir}/\" \"\${stage}/\" at)
        string(LENGTH \"\${dir}\" dir_length)
        while(at EQUAL 0 AND dir_length GREATER stage_length)
          list(APPEND zq_open_dirs \"\${dir}\")
          get_filename_component(dir \"\${dir}\" DIRECTORY)
          string(FIND \"\${dir}/\" \"\${stage}/\" at)
          string(LENGTH \"\${dir}\" dir_length)
        endwhile()
      endforeach()
    endif()
    list(REMOVE_DUPLICATES zq_open_dirs)
    foreach(dir IN LISTS zq_open_dirs)
      if(IS_DIRECTORY \"\${dir}\")
        file(CHMOD \"\${dir}\" DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
      endif()
    endforeach()
  " ALL_COMPONENTS)
endfunction()
