# corvanto_fuzzer(<executable> TEST <test name> DRIVER <file> SOURCES <files>... [LINK <targets>...]
#                 [LIBS <link flags>...] SEEDS <folder> [SECONDS <n>] [MAX_LEN <bytes>]
#                 [DEPENDS <files>...])
# A libFuzzer target. libFuzzer needs clang's coverage instrumentation: clang builds the
# code under test (SOURCES) and the driver, with AddressSanitizer and UBSan, and links them
# with the engine libraries (LINK, lowest layer last) as this build made them, so both
# share one C++ library, and with any further libraries (LIBS). CTest runs it for a short time (SECONDS, default 10) on the seeds
# and on a corpus in the build tree that grows from run to run; crashes are written next to
# that corpus. For a long run, start the executable by hand:
#   <build>/tests/<folder>/<executable> -max_total_time=600 CORPUS_DIR SEED_DIR
# Sanitizer builds leave the fuzzers out: their libraries carry GCC's sanitizer runtime,
# which does not mix with clang's; they run the seeded random tests instead.
find_program(CORVANTO_CLANGXX NAMES clang++ clang++-14)

function(corvanto_fuzzer exe)
  cmake_parse_arguments(ARG "" "TEST;DRIVER;SEEDS;SECONDS;MAX_LEN" "SOURCES;LINK;LIBS;DEPENDS" ${ARGN})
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
  set(wx_defs $<TARGET_PROPERTY:corvanto_wx_base,INTERFACE_COMPILE_DEFINITIONS>)
  set(wx_incs $<TARGET_PROPERTY:corvanto_wx_base,INTERFACE_INCLUDE_DIRECTORIES>)
  set(libraries "")
  foreach(target IN LISTS ARG_LINK)
    list(APPEND libraries $<TARGET_FILE:${target}>)
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CORVANTO_CLANGXX} -std=c++20 -g -O1 -Wall -Wextra -Wno-unused-parameter
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            "-D$<JOIN:${wx_defs},;-D>" "-isystem$<JOIN:${wx_incs},;-isystem>"
            -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests/support
            ${ARG_SOURCES} ${ARG_DRIVER} ${libraries} ${ARG_LIBS}
            ${ALGLIB_LIB} ${ZLIB_LIBRARIES} ${wx_libs} -pthread -o ${output}
    DEPENDS ${ARG_SOURCES} ${ARG_DRIVER} ${ARG_DEPENDS} ${ARG_LINK}
            ${PROJECT_SOURCE_DIR}/tests/support/FuzzFolder.h
    COMMENT "Building the fuzzer ${exe} with clang"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${exe}_build ALL DEPENDS ${output})

  # New inputs go to a corpus in the build tree; the seeds stay as they are.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${exe}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${ARG_TEST}
    COMMAND ${output} -max_total_time=${ARG_SECONDS} -timeout=10 -max_len=${ARG_MAX_LEN}
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${exe}- ${corpus} ${ARG_SEEDS})
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
