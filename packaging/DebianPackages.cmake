# SPDX-License-Identifier: MIT
# Debian packages through CPack's DEB generator, one package a component:
#   cpack --config <build>/CPackConfig.cmake -B <dir>
# Each package carries its copyright and changelog; the library package its shlibs and symbols
# control files, and ldconfig runs when it is installed or removed.  python3-zq312 holds the
# Python module (install component "python", python/CMakeLists.txt).  Binaries are stripped and
# the dependencies on system libraries come from dpkg-shlibdeps.

set(ZQ_DEB_RELEASE 1)
set(ZQ_DEB_VERSION ${PROJECT_VERSION}-${ZQ_DEB_RELEASE})
set(ZQ_DEB_MAINTAINER "ZQ312 toolset developers <dev@zq312.example.org>")

# Component -> package name.  A component listed here is packaged when it installs anything.
set(ZQ_DEB_PACKAGES library=libzq312-1 development=libzq312-dev tools=zq312-tools orvane=orvane
    python=python3-zq312)

# Copyright and changelog (compressed without a time stamp) in every package's doc directory.
set(ZQ_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZQ_CHANGELOG})
execute_process(COMMAND gzip -9n -c ${ZQ_CHANGELOG} OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
                RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "cannot compress ${ZQ_CHANGELOG}")
endif()
set(CPACK_COMPONENTS_ALL "")
foreach(entry IN LISTS ZQ_DEB_PACKAGES)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  string(TOUPPER ${component} COMPONENT)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${COMPONENT}_FILE_NAME DEB-DEFAULT)
  install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  zq_install_directory(${CMAKE_INSTALL_DATADIR}/doc/${package})
endforeach()
if(NOT TARGET orvane)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL orvane)
endif()
if(NOT TARGET zq312_python)
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME zq312)
set(CPACK_PACKAGE_VENDOR "ZQ312 toolset developers")
set(CPACK_PACKAGE_CONTACT "${ZQ_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZQ_DEB_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE zq312)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed directories are 0755 whatever the umask of the one who builds the packages.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Dependencies: system libraries through dpkg-shlibdeps; the library package of this build
# through the component dependencies (dpkg-shlibdeps finds it in the build tree, where no
# package describes it yet).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/library)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "host library for the ZQ312 USB 3 bridge chip\n"
    "zq312 finds ZQ312 chips on the USB bus, opens them, reads and writes their\n"
    "configuration record, drives their GPIO pins, accesses their memory window,\n"
    "reports hotplug events and chip notifications, and moves data through the\n"
    "FIFO channel's bulk endpoints.  It works on top of libusb-1.0.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs control file: for the library package, the only one with a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The symbols file, and the ldconfig trigger in place of maintainer scripts that call ldconfig
# (CPack writes those unless the package brings its own).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/library-control/symbols ${CMAKE_CURRENT_BINARY_DIR}/library-control/triggers
    ${CMAKE_CURRENT_BINARY_DIR}/library-control/postinst ${CMAKE_CURRENT_BINARY_DIR}/library-control/postrm)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SUGGESTS zq312-tools)
# dpkg expects the control files under these names.
configure_file(debian/libzq312-1.symbols ${CMAKE_CURRENT_BINARY_DIR}/library-control/symbols COPYONLY)
configure_file(debian/libzq312-1.triggers ${CMAKE_CURRENT_BINARY_DIR}/library-control/triggers COPYONLY)
configure_file(debian/libzq312-1.postinst ${CMAKE_CURRENT_BINARY_DIR}/library-control/postinst COPYONLY)
configure_file(debian/libzq312-1.postrm ${CMAKE_CURRENT_BINARY_DIR}/library-control/postrm COPYONLY)

string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "host library for the ZQ312 USB 3 bridge chip - development files\n"
    "The C header, the link to the shared library, the pkg-config file\n"
    "(pkg-config zq312) and the CMake package (find_package(zq312), target\n"
    "zq312::zq312) for building programs with the zq312 library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)

string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "command-line tools for ZQ312 USB 3 bridge chips\n"
    "zq312ctl lists ZQ312 chips, shows, saves, compares and writes their\n"
    "configuration record, drives their GPIO pins, reads and writes chip memory,\n"
    "moves data through the FIFO channel and watches chips come and go.\n"
    "zq312-virtual runs a program against virtual ZQ312 chips, no hardware needed.\n"
    "The package also holds the udev rule that gives the user at the seat access\n"
    "to the chips.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_TOOLS_DEPENDS library)
# zq312-virtual loads umockdev's preload library into the program it runs.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS umockdev)

string(CONCAT CPACK_COMPONENT_ORVANE_DESCRIPTION
    "configurator for ZQ312 USB 3 bridge chips\n"
    "Orvane reads the configuration record of a ZQ312 chip, lets the user edit it\n"
    "on property pages, checks it, writes it back to the chip, and saves it to or\n"
    "loads it from a file.")
set(CPACK_DEBIAN_ORVANE_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_ORVANE_DEPENDS library)
# The udev rule that lets the user open the chip without root comes with the tools.
set(CPACK_DEBIAN_ORVANE_PACKAGE_RECOMMENDS zq312-tools)

string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Python module for ZQ312 USB 3 bridge chips\n"
    "The zq312 module lists, opens and configures ZQ312 chips through the zq312\n"
    "library: the configuration record as a dictionary in zq312ctl's JSON form,\n"
    "GPIO pins, the chip's memory window, notifications and hotplug events as\n"
    "callbacks or iterators, and the FIFO channel reading straight into numpy\n"
    "arrays or any other buffer.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module loads libzq312.so.1 through ctypes at run time, so the library package is a
# component dependency; its native helper (record codec and event relay) makes the package
# architecture-specific and brings its system libraries through dpkg-shlibdeps.  The helper is
# private to the module, loaded by its path from the module's directory (no directory the
# dynamic loader searches) and its soname carries no version: no shlibs entry and no ldconfig
# call for this package.
set(CPACK_COMPONENT_PYTHON_DEPENDS library)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11)")
# numpy for the zero-copy FIFO reads into arrays, matplotlib for the example's throughput plot.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-numpy)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-matplotlib)

include(CPack)
