# pkg-config files beside the CMake package: eyet3-<target>.pc for each library of the package, and
# eyet3.pc for what most programs link (the classifier and the event files).
#
# A file is written once the whole project is read, so that every link of its library is known, and
# it is made from those links: the libraries a library links publicly become its Requires; in a static
# build its private links become Requires.private (a shared library records what it needs itself, so
# there they would only make the consumer install more). Libraries from outside the package are named
# by their pkg-config modules from the table below. The files locate the prefix from their own place
# (${pcfiledir}), so an installed tree may be moved, as the CMake package may.

# Libraries from outside, by the target (or, for a library linked by its path, the file's name) they are
# linked with, and their pkg-config modules.
set(EYET3_PKGCONFIG_MODULES
  simdjson::simdjson=simdjson
  ZLIB::ZLIB=zlib
  zstd::libzstd_shared=libzstd
  zstd::libzstd_static=libzstd
  libisal=libisal)

# The module names of the package's own libraries and of libraries from outside, for one link item.
# Sets <out> to the modules and <out>_ROOT to TRUE when the item needs ROOT, which has no module.
function(_eyet3_pc_modules_of item out)
  set(_modules "")
  set(_root FALSE)
  if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
    set(item ${CMAKE_MATCH_1})
  elseif(item MATCHES "^\\$<BUILD_INTERFACE:")
    set(item "")  # used in the build tree only
  elseif(item MATCHES "^\\$<")
    message(FATAL_ERROR "pkg-config files: cannot name the link ${item} in a module")
  endif()
  get_property(_components GLOBAL PROPERTY EYET3_COMPONENTS)
  if(item STREQUAL "")
  elseif(TARGET ${item})
    get_target_property(_aliased ${item} ALIASED_TARGET)
    if(_aliased)
      set(item ${_aliased})
    endif()
    if(item MATCHES "^ROOT::")
      set(_root TRUE)
    elseif(item IN_LIST _components)
      get_target_property(_type ${item} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY")  # a name for other libraries: its modules are theirs
        get_target_property(_links ${item} INTERFACE_LINK_LIBRARIES)
        foreach(_link IN LISTS _links)
          _eyet3_pc_modules_of("${_link}" _inner)
          list(APPEND _modules ${_inner})
          if(_inner_ROOT)
            set(_root TRUE)
          endif()
        endforeach()
      else()
        list(APPEND _modules eyet3-${item})
      endif()
    endif()
  endif()
  if(NOT item STREQUAL "" AND NOT _root AND NOT item IN_LIST _components)
    set(_key ${item})
    if(IS_ABSOLUTE "${item}")
      get_filename_component(_key ${item} NAME_WE)
    endif()
    set(_found "")
    foreach(_pair IN LISTS EYET3_PKGCONFIG_MODULES)
      if(_pair MATCHES "^(.+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL _key)
        set(_found ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(NOT _found)
      message(FATAL_ERROR "pkg-config files: no module is known for the link ${item}: add it to "
                          "EYET3_PKGCONFIG_MODULES in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    list(APPEND _modules ${_found})
  endif()
  set(${out} ${_modules} PARENT_SCOPE)
  set(${out}_ROOT ${_root} PARENT_SCOPE)
endfunction()

# The lines every file of the package starts with: where the prefix is, from the file's own place.
function(_eyet3_pc_header out)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")  # a fixed place: the prefix as configured
    set(_prefix ${CMAKE_INSTALL_PREFIX})
    set(_libdir ${CMAKE_INSTALL_LIBDIR})
  else()
    file(RELATIVE_PATH _up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    string(REGEX REPLACE "/$" "" _up "${_up}")
    set(_prefix "\${pcfiledir}/${_up}")
    set(_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  set(${out} "# The headers need C++17 or later.\nprefix=${_prefix}\nlibdir=${_libdir}\n\n" PARENT_SCOPE)
endfunction()

function(_eyet3_pc_install name text)
  set(_file ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc)
  file(WRITE ${_file}.new "${text}")
  configure_file(${_file}.new ${_file} COPYONLY)  # touched only when it changes
  install(FILES ${_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endfunction()

function(_eyet3_write_pkgconfig target description include_dir)
  get_target_property(_all ${target} LINK_LIBRARIES)
  get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
  set(_requires "")
  set(_private "")
  set(_public_items "")
  foreach(_item IN LISTS _interface)
    if(NOT _item MATCHES "^\\$<LINK_ONLY:" AND _item)
      list(APPEND _public_items ${_item})
    endif()
  endforeach()
  set(_needs_root FALSE)
  foreach(_item IN LISTS _all)
    if(NOT _item)
      continue()
    endif()
    _eyet3_pc_modules_of("${_item}" _modules)
    if(_modules_ROOT)
      set(_needs_root TRUE)
    endif()
    if(_item IN_LIST _public_items)
      list(APPEND _requires ${_modules})
    else()
      list(APPEND _private ${_modules})
    endif()
  endforeach()
  if(_needs_root)
    message(STATUS "pkg-config file of ${target}: not written, the library needs ROOT, which has none "
                   "(use find_package(EyeT3))")
    set_property(GLOBAL APPEND PROPERTY EYET3_PKGCONFIG_MISSING ${target})
    return()
  endif()
  list(REMOVE_DUPLICATES _requires)
  list(REMOVE_DUPLICATES _private)
  list(REMOVE_ITEM _private ${_requires})

  _eyet3_pc_header(_text)
  string(APPEND _text "Name: eyet3-${target}\nDescription: ${description}\nVersion: ${PROJECT_VERSION}\n")
  if(_requires)
    list(JOIN _requires " " _line)
    string(APPEND _text "Requires: ${_line}\n")
  endif()
  get_target_property(_type ${target} TYPE)
  if(_private AND _type STREQUAL "STATIC_LIBRARY")
    list(JOIN _private " " _line)
    string(APPEND _text "Requires.private: ${_line}\n")
  endif()
  string(APPEND _text "Libs: -L\${libdir} -leyet3-${target}\n")
  if(IS_ABSOLUTE "${include_dir}")
    string(APPEND _text "Cflags: -I${include_dir}\n")
  elseif(include_dir)
    string(APPEND _text "Cflags: -I\${prefix}/${include_dir}\n")
  endif()
  _eyet3_pc_install(eyet3-${target} "${_text}")
endfunction()

# eyet3_pkgconfig(<target> <description> <installed include folder>): the file of one library
# (eyet3_component has recorded every component of the package in the global EYET3_COMPONENTS).
function(eyet3_pkgconfig target description include_dir)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL
    _eyet3_write_pkgconfig [[${target}]] [[${description}]] [[${include_dir}]])")
endfunction()

# eyet3_pkgconfig_collection(<name> <description> <targets...>): a file that requires the files of the
# libraries named, written after theirs (and only if every one of theirs is).
function(eyet3_pkgconfig_collection name description)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL
    _eyet3_write_pkgconfig_collection [[${name}]] [[${description}]] ${ARGN})")
endfunction()

function(_eyet3_write_pkgconfig_collection name description)
  get_property(_missing GLOBAL PROPERTY EYET3_PKGCONFIG_MISSING)
  set(_requires "")
  foreach(_target IN LISTS ARGN)
    if(_target IN_LIST _missing)
      message(STATUS "pkg-config file ${name}: not written, ${_target} has none")
      return()
    endif()
    list(APPEND _requires eyet3-${_target})
  endforeach()
  list(JOIN _requires " " _line)
  _eyet3_pc_header(_text)
  string(APPEND _text "Name: ${name}\nDescription: ${description}\nVersion: ${PROJECT_VERSION}\nRequires: ${_line}\n")
  _eyet3_pc_install(${name} "${_text}")
endfunction()
