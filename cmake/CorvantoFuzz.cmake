# corvanto_fuzzer(<executable> TEST <test name> DRIVER <file> SOURCES <files>... [LINK <targets>...]
#                 [LIBS <link flags>...] SEEDS <folder> [SECONDS <n>] [MAX_LEN <bytes>]
#                 [DEPENDS <files>...])
# A libFuzzer target. libFuzzer needs clang's coverage instrumentation: clang builds the
# code under test (SOURCES) and the driver, with AddressSanitizer and UBSan, and links them
# with the engine libraries (LINK, and those they use) as this build made them, so both
# share one C++ library, and with any further libraries (LIBS; a definition there is the
# driver's). Each source compiles once into an object of its own that every fuzzer naming
# it links (corvanto_fuzz_object), in parallel with the rest of the build; the driver
# compiles with the link. CTest runs it for a short time (SECONDS, default 10) on the seeds
# and on a corpus in the build tree that grows from run to run; crashes are written next to
# that corpus. For a long run, start the executable by hand:
#   <build>/tests/<folder>/<executable> -max_total_time=600 CORPUS_DIR SEED_DIR
# Sanitizer builds leave the fuzzers out: their libraries carry GCC's sanitizer runtime,
# which does not mix with clang's; they run the seeded random tests instead.
find_program(CORVANTO_CLANGXX NAMES clang++ clang++-14)

# The flags clang compiles the fuzzers' code with: wxBase's definitions and includes and
# the source tree, as the engine sees them; line tables only, all a crash's stack needs.
function(corvanto_fuzz_compile_flags out)
  set(wx_defs $<TARGET_PROPERTY:corvanto_wx_base,INTERFACE_COMPILE_DEFINITIONS>)
  set(wx_incs $<TARGET_PROPERTY:corvanto_wx_base,INTERFACE_INCLUDE_DIRECTORIES>)
  set(${out} -std=c++20 -gline-tables-only -O1 -Wall -Wextra -Wno-unused-parameter
      "-D$<JOIN:${wx_defs},$<SEMICOLON>-D>" "-isystem$<JOIN:${wx_incs},$<SEMICOLON>-isystem>"
      -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests/support
      PARENT_SCOPE)
endfunction()

# corvanto_fuzz_object(<source> <out>)
# The object clang makes of `source` for the fuzzers, with coverage, ASan and UBSan; made
# once in the build tree (fuzz-objects/, by the source's path) whichever fuzzers link it.
# Its header dependencies come from the compiler.
function(corvanto_fuzz_object source out)
  get_filename_component(source ${source} ABSOLUTE)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
  set(object ${CMAKE_BINARY_DIR}/fuzz-objects/${rel}.o)
  get_property(made GLOBAL PROPERTY CORVANTO_FUZZ_OBJECTS)
  if(NOT object IN_LIST made)
    set_property(GLOBAL APPEND PROPERTY CORVANTO_FUZZ_OBJECTS ${object})
    get_filename_component(dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    corvanto_fuzz_compile_flags(flags)
    # Through ccache when the build uses it, as every other unit.
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${CORVANTO_CLANGXX} ${flags} -fsanitize=fuzzer-no-link,address,undefined
              -fno-sanitize-recover=undefined -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${rel} for the fuzzers with clang"
      COMMAND_EXPAND_LISTS VERBATIM)
  endif()
  set(${out} ${object} PARENT_SCOPE)
endfunction()

# corvanto_fuzz_libraries(<targets> <sources> <out>)
# The link inputs of a fuzzer that links the engine libraries `targets`: those libraries and
# every library they use, in one group (a unit of a library's unity build may need any of
# them), and the outside libraries these name. A source the fuzzer compiles itself stays
# out of its library's unity build, so that the library never brings a second copy of its
# code into the fuzzer: the fuzzer's own object defines every symbol of the file first.
function(corvanto_fuzz_libraries targets sources out)
  set(closure "")
  foreach(target IN LISTS targets)
    corvanto_visible_libraries(${target} visible)
    foreach(lib IN LISTS visible)
      if(NOT lib IN_LIST closure)
        list(APPEND closure ${lib})
      endif()
    endforeach()
  endforeach()
  set(inputs -Wl,--start-group)
  set(outside "")
  foreach(lib IN LISTS closure)
    list(APPEND inputs $<TARGET_FILE:${lib}>)
    get_target_property(folder ${lib} CORVANTO_FOLDER)
    foreach(source IN LISTS sources)
      get_filename_component(dir ${source} DIRECTORY)
      if(dir STREQUAL folder)
        set_source_files_properties(${source} TARGET_DIRECTORY ${lib} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    get_target_property(deps ${lib} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(NOT TARGET ${dep} OR dep IN_LIST outside)
        continue()
      endif()
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(type ${dep} TYPE)
      if(imported AND type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND outside ${dep})
        list(APPEND inputs $<TARGET_PROPERTY:${dep},INTERFACE_LINK_LIBRARIES>)
      elseif(imported)
        list(APPEND outside ${dep})
        list(APPEND inputs $<TARGET_LINKER_FILE:${dep}>)
      endif()
    endforeach()
  endforeach()
  list(APPEND inputs -Wl,--end-group)
  set(${out} ${inputs} PARENT_SCOPE)
endfunction()

function(corvanto_fuzzer exe)
  cmake_parse_arguments(ARG "" "TEST;DRIVER;SEEDS;SECONDS;MAX_LEN;DICT" "SOURCES;LINK;LIBS;DEPENDS" ${ARGN})
  if(NOT CORVANTO_CLANGXX OR NOT CORVANTO_SANITIZE STREQUAL "")
    message(STATUS "${exe} left out (needs clang++ and a build without sanitizers)")
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${exe})
  get_target_property(wx_libs corvanto_wx_base INTERFACE_LINK_LIBRARIES)
  list(REMOVE_ITEM wx_libs Threads::Threads)
  set(objects "")
  foreach(source IN LISTS ARG_SOURCES)
    corvanto_fuzz_object(${source} object)
    list(APPEND objects ${object})
  endforeach()
  corvanto_fuzz_libraries("${ARG_LINK}" "${ARG_SOURCES}" libraries)
  corvanto_fuzz_compile_flags(flags)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CORVANTO_CLANGXX} ${flags}
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${objects} ${ARG_DRIVER} ${libraries} ${ARG_LIBS}
            ${ALGLIB_LIB} ${ZLIB_LIBRARIES} ${wx_libs} -pthread -o ${output}
    DEPENDS ${objects} ${ARG_DRIVER} ${ARG_DEPENDS} ${ARG_LINK}
            ${PROJECT_SOURCE_DIR}/tests/support/FuzzFolder.h
    COMMENT "Building the fuzzer ${exe} with clang"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${exe}_build ALL DEPENDS ${output})

  # New inputs go to a corpus in the build tree; the seeds stay as they are. A dictionary
  # (DICT) gives the mutations the words of the input's format.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${exe}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(dict "")
  if(ARG_DICT)
    set(dict -dict=${ARG_DICT})
  endif()
  add_test(NAME ${ARG_TEST}
    COMMAND ${output} -max_total_time=${ARG_SECONDS} -timeout=10 -max_len=${ARG_MAX_LEN} ${dict}
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${exe}- ${corpus} ${ARG_SEEDS})
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
