# How the subsystems use the libraries of Debian packages.

# Libraries a subsystem opens on its first call rather than at every process
# start (foundation/lazy_library.h): the subsystem gets the library's headers
# and, as `definition`, the file to open: the soname of the library CMake
# found (lib<name>.so.<major>, the file of the Debian runtime package).
function(korvanix_lazy_library target imported definition)
  set(location "")
  foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_NOCONFIG
                   IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION_DEBUG)
    get_target_property(location ${imported} ${property})
    if(location)
      break()
    endif()
  endforeach()
  if(NOT location)
    message(FATAL_ERROR "${imported}: no library file found")
  endif()
  file(REAL_PATH "${location}" real)
  get_filename_component(name "${real}" NAME)
  string(REGEX REPLACE "(\\.so\\.[0-9]+).*$" "\\1" soname "${name}")
  if(NOT soname MATCHES "^lib.*\\.so\\.[0-9]+$")
    message(FATAL_ERROR "${imported}: ${name} has no soname of the form lib<name>.so.<major>")
  endif()
  # Imported targets are seen only in their own folder: the headers' folders
  # are taken now.
  get_target_property(includes ${imported} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(${target} SYSTEM PUBLIC ${includes})
  endif()
  target_compile_definitions(${target} PRIVATE ${definition}="${soname}")
endfunction()

# A library every process needs soon enough, linked as usual; a program
# with the property KORVANIX_STATIC_LIBRARIES links its static archive
# instead (`archive`, from the same -dev package), so that it does not map
# and relocate the shared one at every start.
function(korvanix_link_library target imported archive)
  string(MAKE_C_IDENTIFIER "KORVANIX_ARCHIVE_${archive}" variable)
  find_library(${variable} NAMES ${archive})
  get_target_property(includes ${imported} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(${target} SYSTEM PUBLIC ${includes})
  endif()
  if(${variable})
    target_link_libraries(${target} PUBLIC
      "$<IF:$<BOOL:$<TARGET_PROPERTY:KORVANIX_STATIC_LIBRARIES>>,${${variable}},${imported}>")
  else()
    target_link_libraries(${target} PUBLIC ${imported})
  endif()
endfunction()
