# nlohmann-json for the Windows cross build. The library is headers only, but
# Debian's package names /usr/include as their folder, which also holds
# Linux's C library: the cross build sees the library's own folder alone.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(nlohmann_json_include ${CMAKE_BINARY_DIR}/nlohmann_json-include)
  file(MAKE_DIRECTORY ${nlohmann_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${nlohmann_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_include})
endif()
