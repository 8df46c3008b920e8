# cmake -DT3=<t3> -DHELP2MAN=<help2man> -DGZIP=<gzip> -DVERSION=<version> -DOUTPUT_DIR=<dir> -DWORK_DIR=<dir> -P GenerateManPages.cmake
# Writes the man pages of t3 from the tool's own help with help2man: t3(1), with the list of the
# commands, and t3-<command>(1) for each command (man t3 classify, or man t3-classify), gzip-compressed.
include(${CMAKE_CURRENT_LIST_DIR}/T3HelpText.cmake)

t3_help_commands(${T3} _commands _descriptions)
file(MAKE_DIRECTORY ${OUTPUT_DIR} ${WORK_DIR})
file(GLOB _old ${OUTPUT_DIR}/*.1.gz)
if(_old)
  file(REMOVE ${_old})  # a command that is no more loses its page
endif()

set(_see_also "")
foreach(_command IN LISTS _commands)
  list(APPEND _see_also "\\fBt3-${_command}\\fR(1)")
endforeach()
list(JOIN _see_also ",\n" _see_also)

# <page>: the page's name (t3, t3-classify); <program>: what help2man runs; <name>: the line of NAME.
function(_t3_man_page page program name see_also)
  set(_include ${WORK_DIR}/${page}.h2m)
  file(WRITE ${_include} "[SEE ALSO]\n${see_also}\n")
  execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section 1 --source "EyeT3 ${VERSION}"
            --version-string "${page} ${VERSION}" --name "${name}" --include ${_include} ${program}
    OUTPUT_VARIABLE _page RESULT_VARIABLE _status ERROR_VARIABLE _error)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "help2man ${program}: ${_error}")
  endif()
  # The help states the build machine's figures ("default: the cores this process may use, here 15"):
  # they are not the reader's.
  string(REGEX REPLACE ", here [0-9]+" "" _page "${_page}")
  file(WRITE ${WORK_DIR}/${page}.1 "${_page}")
  # Compressed as a system's man pages are: at the highest level, without a time stamp or name.
  execute_process(COMMAND ${GZIP} -9nc ${WORK_DIR}/${page}.1 OUTPUT_FILE ${OUTPUT_DIR}/${page}.1.gz
                  RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip ${WORK_DIR}/${page}.1: status ${_status}")
  endif()
endfunction()

# The first line of `t3 --help` says what the tool is.
t3_help(${T3} _help)
string(REGEX MATCH "^[^\n]+" _what "${_help}")
_t3_man_page(t3 ${T3} "${_what}" "${_see_also}")

list(LENGTH _commands _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  list(GET _commands ${_i} _command)
  list(GET _descriptions ${_i} _description)
  # help2man runs a program: one that runs the command.
  set(_program ${WORK_DIR}/t3-${_command})
  file(WRITE ${_program} "#!/bin/sh\nexec '${T3}' ${_command} \"$@\"\n")
  file(CHMOD ${_program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  _t3_man_page(t3-${_command} ${_program} "${_description}" "\\fBt3\\fR(1)")
endforeach()
