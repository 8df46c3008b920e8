# eyet3_component(<target> [INCLUDE_DIR <folder>] [HEADERS <headers...>])
#
# Makes <target> one exported library of the package:
# - the alias EyeT3::<target>, so that a project using add_subdirectory links the names a
#   find_package(EyeT3) user links;
# - C++17 as a usage requirement;
# - with HEADERS: its source folder on the include path in the tree, and include/EyeT3/<folder>
#   (<folder> defaults to <target>) once installed, where the headers go;
# - installed into the export set EyeT3Targets.
function(eyet3_component target)
  cmake_parse_arguments(ARG "" "INCLUDE_DIR" "HEADERS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "eyet3_component(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_INCLUDE_DIR)
    set(ARG_INCLUDE_DIR ${target})
  endif()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    set(_scope INTERFACE)
  else()
    set(_scope PUBLIC)
  endif()

  add_library(EyeT3::${target} ALIAS ${target})
  target_compile_features(${target} ${_scope} cxx_std_17)
  install(TARGETS ${target} EXPORT EyeT3Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_HEADERS)
    set(_installed ${CMAKE_INSTALL_INCLUDEDIR}/EyeT3/${ARG_INCLUDE_DIR})
    target_include_directories(${target} ${_scope}
      $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
      $<INSTALL_INTERFACE:${_installed}>)
    install(FILES ${ARG_HEADERS} DESTINATION ${_installed})
  endif()
endfunction()
