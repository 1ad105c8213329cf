# One static library per subsystem folder. Sources are globbed, so a new
# file in a folder is picked up when the build re-configures.
set_property(GLOBAL PROPERTY KORVANIX_LIBRARIES "")

function(korvanix_subsystem name)
  cmake_parse_arguments(K "" "" "SOURCES;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND srcs ${K_SOURCES})
  if(NOT srcs)
    # A folder with headers only still gets a target so that others can link it.
    # Written only when missing or different, so that configuring again
    # rebuilds nothing.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// no sources yet\n")
    list(APPEND srcs ${stub})
  endif()
  add_library(korvanix_${name} STATIC ${srcs})
  target_include_directories(korvanix_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(K_LIBRARIES)
    target_link_libraries(korvanix_${name} PUBLIC ${K_LIBRARIES})
  endif()
  set_property(GLOBAL APPEND PROPERTY KORVANIX_LIBRARIES korvanix_${name})
endfunction()

# korvanix: every subsystem library of the build, highest first. Each one
# links the layers below it, so no library needs one above it.
function(korvanix_make_umbrella)
  get_property(libs GLOBAL PROPERTY KORVANIX_LIBRARIES)
  add_library(korvanix INTERFACE)
  if(libs)
    list(REVERSE libs)
    target_link_libraries(korvanix INTERFACE ${libs})
    target_include_directories(korvanix INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  endif()
endfunction()
