# SPDX-License-Identifier: MIT
# Manual pages of zq312ctl, zq312-virtual and orvane, generated from each program's own help by
# help2man (tools/help_pages.cpp shapes zq312ctl's for it) and installed compressed.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: manual pages fall back to the hand-written ones where there are any")
endif()

set(ZQ_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZQ_MAN_DIR})

# zq_man_page(TARGET name SUMMARY text HELP_OPTION option COMPONENT component [FALLBACK page])
function(zq_man_page)
  cmake_parse_arguments(M "" "TARGET;SUMMARY;HELP_OPTION;COMPONENT;FALLBACK" "" ${ARGN})
  if(NOT TARGET ${M_TARGET})
    return()
  endif()
  if(NOT HELP2MAN AND NOT M_FALLBACK)
    return()
  endif()
  set(output ${ZQ_MAN_DIR}/${M_TARGET}.1.gz)
  set(fallback_arg "")
  if(M_FALLBACK)
    set(fallback_arg -DFALLBACK=${CMAKE_CURRENT_SOURCE_DIR}/${M_FALLBACK})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${M_TARGET}> -DNAME=${M_TARGET} "-DSUMMARY=${M_SUMMARY}"
            -DHELP_OPTION=${M_HELP_OPTION} -DVERSION=${PROJECT_VERSION} -DHELP2MAN=${HELP2MAN} ${fallback_arg}
            -DOUTPUT=${output} -P ${CMAKE_CURRENT_SOURCE_DIR}/generate_man_page.cmake
    DEPENDS ${M_TARGET} ${CMAKE_CURRENT_SOURCE_DIR}/generate_man_page.cmake ${M_FALLBACK}
    COMMENT "Manual page of ${M_TARGET}"
    VERBATIM)
  add_custom_target(${M_TARGET}_man_page ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${M_COMPONENT})
endfunction()

zq_man_page(TARGET zq312ctl SUMMARY "command-line access to ZQ312 USB bridge chips" HELP_OPTION --help-all
            COMPONENT tools)
zq_man_page(TARGET zq312-virtual SUMMARY "run a program against virtual ZQ312 chips" HELP_OPTION --help
            COMPONENT virtual FALLBACK zq312-virtual.1)
zq_man_page(TARGET orvane SUMMARY "configurator for ZQ312 USB bridge chips" HELP_OPTION --help
            COMPONENT orvane FALLBACK orvane.1)
