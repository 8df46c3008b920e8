# The Debian packages of an installation, built by `cpack -G DEB` in the build folder (or
# `cmake --build build --target package`), one per install component:
#   eyet3            the t3 tool, its man pages and bash completion (Tool)
#   libeyet3-<ABI>   the shared libraries (Runtime); its name follows their SONAMEs' ABI number, so that
#                    the libraries of two ABIs can be installed at once
#   libeyet3-dev     headers, link names, static libraries, the CMake package, pkg-config files (Development)
#   python3-eyet3    the eyet3 Python package (Python), when it is built
# Their dependencies on other packages are found by dpkg-shlibdeps from the libraries the files need.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for a system's packages: the libraries then go into
# Debian's multiarch folder (lib/<triplet>), where cross-builds find their pkg-config files too.
set(T3_PACKAGE_MAINTAINER "EyeT3 maintainers <eyet3@invalid>"
    CACHE STRING "The Maintainer of the Debian packages: a name and an address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME eyet3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${T3_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries, which t3 and the Python module need, are found in the build tree; the
# packages' dependencies on each other are stated below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # the shlibs file of the libraries' package
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each description: the synopsis, then the long description in lines of at most 80 characters.
set(_about "\
The third-level (T3) classification of the events of one eye of an air-shower
fluorescence detector: pixel selection from the trigger patterns, FADC pulses,
the event's class (muon, noise, large event, shower candidate, ...), and the
fits of the light track in direction and time.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libeyet3-${EYET3_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The dynamic linker's cache is rebuilt by dpkg's trigger once all packages are unpacked (cpack's
# maintainer scripts also call ldconfig, which is redundant but harmless).
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/runtime/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/runtime/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "EyeT3 shared libraries
${_about}
.
This package holds the shared libraries: the classifier, event files, the
event simulator, the event display and explanations of classifications.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libeyet3-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "EyeT3 libraries: development files
${_about}
.
This package holds what programs are built against the libraries with: the
headers, the CMake package (find_package(EyeT3)) and the pkg-config files
(eyet3, eyet3-<library>).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME eyet3)
set(CPACK_COMPONENT_TOOL_DEPENDS Runtime)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "classification of fluorescence-detector eye events (t3 tool)
${_about}
.
This package holds the t3 command: it classifies the events of event files
(JSON Lines or the binary event stream, plain or compressed), simulates,
converts, dumps, draws and explains events, and splits runs into shards for a
cluster.")

set(_components Runtime Development Tool)
if(T3_PYTHON_EXECUTABLE)
  list(APPEND _components Python)
  execute_process(COMMAND ${T3_PYTHON_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE _python OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" _major "${_python}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" _minor "${_python}")
  math(EXPR _next "${_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-eyet3)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS Runtime)
  # The native module is built for this one Python; the tables it returns are pandas'.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${_python}), python3 (<< ${_major}.${_next}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python package of the EyeT3 classifier
${_about}
.
This package holds the eyet3 Python package: event files read into numpy
arrays and pandas tables, classified, simulated and written.")
  # Debian's Python packages live in python3/dist-packages, whatever the Python version; the build
  # installs into python3.X/dist-packages, which Debian's Python also reads, and the package moves it.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/MovePythonPackage.cmake)
endif()
set(CPACK_COMPONENTS_ALL ${_components})

# What Debian asks of every package beside its files: its changelog, in usr/share/doc/<package>.
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog "\
eyet3 (${PROJECT_VERSION}) unstable; urgency=medium

  * EyeT3 ${PROJECT_VERSION}, packaged from its sources.

 -- ${T3_PACKAGE_MAINTAINER}  ${_date}
")
execute_process(COMMAND ${T3_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/changelog)
foreach(_component IN LISTS _components)
  if(NOT T3_GZIP)
    break()
  endif()
  string(TOUPPER ${_component} _upper)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME}
          COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
