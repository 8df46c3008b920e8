# Run by cpack before it packs the staged files: the Python package moves from the build's
# python3.X/dist-packages to Debian's python3/dist-packages (at the same depth, so that the module's
# run path still reaches the libraries).
file(GLOB _staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/Python/usr/lib/python3.*/dist-packages")
foreach(_from IN LISTS _staged)
  get_filename_component(_lib ${_from} DIRECTORY)
  get_filename_component(_lib ${_lib} DIRECTORY)
  file(MAKE_DIRECTORY ${_lib}/python3)
  file(RENAME ${_from} ${_lib}/python3/dist-packages)
  get_filename_component(_empty ${_from} DIRECTORY)
  file(REMOVE_RECURSE ${_empty})
endforeach()
