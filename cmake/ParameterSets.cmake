# The machine sets the program ships: each set of resources/defaults/sets/ with the shared
# macro files, tool tables and hotkeys made into one parameter package,
# build/<preset>/resources/defaults/<name>.ini (scripts/make-parameter-sets.py); the
# package's name is the set's "name:" line. Made in every build, the engine-only ones too:
# the package tests and the dry runs of the sets read them.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(make_sets ${PROJECT_SOURCE_DIR}/scripts/make-parameter-sets.py)
set(sets_source ${PROJECT_SOURCE_DIR}/resources/defaults)
set(sets_out ${PROJECT_BINARY_DIR}/resources/defaults)
file(GLOB_RECURSE set_sources CONFIGURE_DEPENDS ${sets_source}/*)
file(GLOB set_files CONFIGURE_DEPENDS ${sets_source}/sets/*.set)
set(packages "")
foreach(set_file IN LISTS set_files)
  file(STRINGS ${set_file} name_line REGEX "^name:")
  string(REGEX REPLACE "^name:[ \t]*" "" set_name "${name_line}")
  list(APPEND packages "${sets_out}/${set_name}.ini")
endforeach()
add_custom_command(OUTPUT ${packages}
  COMMAND ${Python3_EXECUTABLE} ${make_sets} ${sets_source} ${sets_out}
  DEPENDS ${set_sources} ${make_sets}
  COMMENT "Making the machine sets, resources/defaults/*.ini"
  VERBATIM)
add_custom_target(corvanto_parameter_sets ALL DEPENDS ${packages})
