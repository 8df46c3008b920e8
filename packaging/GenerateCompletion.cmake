# cmake -DT3=<t3> -DOUTPUT=<file> -P GenerateCompletion.cmake
# Writes the bash completion of t3 from the tool's own help: its commands, each command's options,
# and after an option what it takes (files, directories, its words, or nothing offered for a number).
include(${CMAKE_CURRENT_LIST_DIR}/T3HelpText.cmake)

t3_help_commands(${T3} _commands _descriptions)
list(JOIN _commands " " _command_words)

# One case of the command: its options, what its positionals take, and what the value of each option takes.
function(_t3_command_case command out)
  t3_help_options(${T3} ${command} _options _positionals)
  set(_words "")
  set(_by_kind "")  # "<kind>=<name>|<name>..." for each kind of value
  foreach(_option IN LISTS _options)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${_option}")
    set(_names ${CMAKE_MATCH_1})
    set(_kind "${CMAKE_MATCH_2}")
    string(REPLACE "|" " " _spaced "${_names}")
    string(APPEND _words " ${_spaced}")
    if(_kind STREQUAL "flag")
      continue()
    elseif("${_kind}" STREQUAL "")
      set(_kind none)
    endif()
    string(REGEX REPLACE "^words:" "" _kind "${_kind}")
    string(REPLACE "," " " _kind "${_kind}")
    string(APPEND _values "        ${_names}) value=\"${_kind}\" ;;\n")
  endforeach()
  string(STRIP "${_words}" _words)
  set(_case "    ${command})\n      options=\"${_words}\"\n      positionals=${_positionals}\n")
  if(_values)
    string(APPEND _case "      case $prev in\n${_values}      esac\n")
  endif()
  string(APPEND _case "      ;;\n")
  set(${out} "${_case}" PARENT_SCOPE)
endfunction()

set(_cases "")
foreach(_command IN LISTS _commands)
  _t3_command_case(${_command} _case)
  string(APPEND _cases "${_case}")
endforeach()

file(WRITE ${OUTPUT}.new [=[
# Bash completion of t3: its commands, their options, and after an option the files, directories or
# words it takes. Made from t3's own --help when t3 was built.

# Files (-f) or directories (-d) that start with the word being completed.
_t3_paths() {
  compopt -o filenames 2> /dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$2")
}

_t3() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=''
  if [ "$COMP_CWORD" -gt 0 ]; then prev=${COMP_WORDS[COMP_CWORD - 1]}; fi
  # The command is the first word after t3 that is not an option.
  local command='' i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  COMPREPLY=()
  local options='' positionals='' value=''
  case $command in
    "")
      options="-h --help --version"
      positionals=commands
      ;;
]=] "${_cases}" [=[
    *) return ;;
  esac
  case $value in
    files) _t3_paths -f "$cur"; return ;;
    directories) _t3_paths -d "$cur"; return ;;
    none) return ;;
    ?*) mapfile -t COMPREPLY < <(compgen -W "$value" -- "$cur"); return ;;  # its words
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  case $positionals in
    commands) mapfile -t COMPREPLY < <(compgen -W "]=] "${_command_words}" [=[" -- "$cur") ;;
    files) _t3_paths -f "$cur" ;;
    directories) _t3_paths -d "$cur" ;;
  esac
}
complete -F _t3 t3
]=])
configure_file(${OUTPUT}.new ${OUTPUT} COPYONLY)
file(REMOVE ${OUTPUT}.new)
