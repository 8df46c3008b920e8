# Reads what `t3 --help` and `t3 <command> --help` print, for the files made from them (the man pages,
# the shell completion), so that these follow the tool and cannot go stale.

# t3_help(<t3> <out> [<command>]): the help text of t3 or of one of its commands.
function(t3_help t3 out)
  execute_process(COMMAND ${t3} ${ARGN} --help OUTPUT_VARIABLE _text RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${t3} ${ARGN} --help: status ${_status}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# The lines of one section of a help text ("Options:", "Positionals:", "Subcommands:"), up to the
# first empty line, as a list.
function(_t3_help_section text heading out)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" _lines "${text}")
  set(_in FALSE)
  set(_section "")
  foreach(_line IN LISTS _lines)
    if(_line STREQUAL "${heading}")
      set(_in TRUE)
    elseif(_in AND _line STREQUAL "")
      break()
    elseif(_in)
      list(APPEND _section "${_line}")
    endif()
  endforeach()
  set(${out} "${_section}" PARENT_SCOPE)
endfunction()

# t3_help_commands(<t3> <names> <descriptions>): the commands `t3 --help` lists, and their one-line
# descriptions (a list of the same length).
function(t3_help_commands t3 names descriptions)
  t3_help(${t3} _text)
  _t3_help_section("${_text}" "Subcommands:" _lines)
  set(_names "")
  set(_descriptions "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^  ([a-z][a-z0-9-]*)  +(.+)$")
      list(APPEND _names ${CMAKE_MATCH_1})
      list(APPEND _descriptions "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  if(NOT _names)
    message(FATAL_ERROR "${t3} --help lists no command")
  endif()
  set(${names} ${_names} PARENT_SCOPE)
  set(${descriptions} "${_descriptions}" PARENT_SCOPE)
endfunction()

# What a value placeholder of the help (FILE, OUT.html, DIR, TEXT:{json,binary}, N:INT in [1 - 5]) takes:
# sets <out> to "files", "directories", "words:<w1>,<w2>..." or "" (a number or anything else).
function(_t3_value_kind placeholder out)
  if(placeholder MATCHES "{([^}]+)}")
    set(${out} "words:${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(placeholder MATCHES "^(FILE|OUT|IN)")
    set(${out} files PARENT_SCOPE)
  elseif(placeholder MATCHES "^DIR")
    set(${out} directories PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# t3_help_options(<t3> <command> <options> <values> <positionals>): the options of one command, each as
# "<name>[|<name>...]=<kind>" (kind as for _t3_value_kind, "flag" for an option without a value), and the
# kind of its positional arguments ("files", "directories" or "" when it takes none).
function(t3_help_options t3 command options_out positionals_out)
  t3_help(${t3} _text ${command})
  _t3_help_section("${_text}" "Options:" _lines)
  set(_options "")
  foreach(_line IN LISTS _lines)
    # "  -o,--output FILE REQUIRED   The file", "  --quiet Excludes: --print-level", "  --severity   Start..."
    if(NOT _line MATCHES "^  (-[^ ]+)(.*)$")
      continue()
    endif()
    string(REPLACE "," "|" _names "${CMAKE_MATCH_1}")
    set(_rest "${CMAKE_MATCH_2}")
    set(_kind flag)
    if(_rest MATCHES "^ ([^ ]+)")
      set(_placeholder "${CMAKE_MATCH_1}")
      if(NOT _placeholder MATCHES "^(Excludes:|Needs:|REQUIRED)$")
        _t3_value_kind("${_placeholder}" _kind)
      endif()
    endif()
    list(APPEND _options "${_names}=${_kind}")
  endforeach()
  _t3_help_section("${_text}" "Positionals:" _lines)
  set(_positionals "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^  [^ ]+ ([^ ]+)")  # "  IN FILE REQUIRED   The event file to read"
      _t3_value_kind("${CMAKE_MATCH_1}" _kind)
      if(_kind STREQUAL "files" OR NOT _positionals)
        set(_positionals ${_kind})  # files if any takes files
      endif()
    endif()
  endforeach()
  set(${options_out} "${_options}" PARENT_SCOPE)
  set(${positionals_out} "${_positionals}" PARENT_SCOPE)
endfunction()
