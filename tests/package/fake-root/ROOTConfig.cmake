# Stands for a real ROOT installation as a consumer project finds it: only the targets and the
# version; nothing is built against it.
set(ROOT_VERSION 6.99.0)
if(NOT TARGET ROOT::Core)
  add_library(ROOT::Core INTERFACE IMPORTED)
  add_library(ROOT::Physics INTERFACE IMPORTED)
endif()
