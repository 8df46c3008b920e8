# eyet3_component(<target> [INCLUDE_DIR <folder>] [BARE_INCLUDES] [HEADERS <headers...>] [DESCRIPTION <text>])
#
# Makes <target> one exported library of the package:
# - the alias EyeT3::<target>, so that a project using add_subdirectory links the names a
#   find_package(EyeT3) user links;
# - C++17 as a usage requirement;
# - the file name libeyet3-<target> (the prefix keeps generic names such as libT3 apart from other
#   software's in a system's library folder) and, when shared, the SONAME libeyet3-<target>.so.<ABI>
#   with the package's one ABI number, EYET3_SOVERSION, and libc among its needed libraries;
# - with HEADERS: the headers installed in include/EyeT3/<folder> (<folder> defaults to <target> and is
#   the name of the source folder), and included by that folder's name in the tree and once installed
#   alike ("EventIO/EventReader.h"): the parent of the source folder is on the include path in the tree,
#   include/EyeT3 once installed. BARE_INCLUDES puts the folder itself on the path instead, for stand-ins
#   whose headers are included by the bare names of the library they stand in for ("TVector3.h");
# - installed into the export set EyeT3Targets, the shared library in the install component Runtime,
#   its link name, static archive and headers in Development;
# - a pkg-config file eyet3-<target>.pc (DESCRIPTION is its one-line description), written once every
#   component's links are known (cmake/EyeT3PkgConfig.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/EyeT3PkgConfig.cmake)

function(eyet3_component target)
  cmake_parse_arguments(ARG "BARE_INCLUDES" "INCLUDE_DIR;DESCRIPTION" "HEADERS" ${ARGN})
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
    set_target_properties(${target} PROPERTIES OUTPUT_NAME eyet3-${target} SOVERSION ${EYET3_SOVERSION})
    if(_type STREQUAL "SHARED_LIBRARY" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
      # Every shared library records libc among what it needs, also one that calls nothing of it
      # (SltPattern: tables and a finder), where the linker's --as-needed would leave libc out.
      target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
    endif()
  endif()

  add_library(EyeT3::${target} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY EYET3_COMPONENTS ${target})
  target_compile_features(${target} ${_scope} cxx_std_17)
  install(TARGETS ${target} EXPORT EyeT3Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  set(_installed "")
  if(ARG_HEADERS)
    set(_headers_dir ${CMAKE_INSTALL_INCLUDEDIR}/EyeT3/${ARG_INCLUDE_DIR})
    if(ARG_BARE_INCLUDES)
      set(_tree ${CMAKE_CURRENT_SOURCE_DIR})
      set(_installed ${_headers_dir})
    else()
      get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
      if(NOT _folder STREQUAL ARG_INCLUDE_DIR)
        message(FATAL_ERROR "eyet3_component(${target}): the headers of folder ${_folder} would be installed "
                            "as ${ARG_INCLUDE_DIR}/ and included by another name than in the tree")
      endif()
      get_filename_component(_tree ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
      set(_installed ${CMAKE_INSTALL_INCLUDEDIR}/EyeT3)
    endif()
    target_include_directories(${target} ${_scope}
      $<BUILD_INTERFACE:${_tree}>
      $<INSTALL_INTERFACE:${_installed}>)
    # Headers of a subfolder (detail/) keep it.
    foreach(_header IN LISTS ARG_HEADERS)
      get_filename_component(_sub ${_header} DIRECTORY)
      install(FILES ${_header} DESTINATION ${_headers_dir}/${_sub} COMPONENT Development)
    endforeach()
  endif()
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    if(NOT ARG_DESCRIPTION)
      set(ARG_DESCRIPTION "The EyeT3 library ${target}")
    endif()
    eyet3_pkgconfig(${target} "${ARG_DESCRIPTION}" "${_installed}")
  endif()
endfunction()
