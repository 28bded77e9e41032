# Build helpers shared by every folder: one static library per source folder, one
# test executable per test folder.

# An ignored result of a call that asks for it ([[nodiscard]]: a save that answers whether
# it saved) is an error, not a warning.
set(CORVANTO_WARNINGS -Wall -Wextra -Wformat=2 -Wformat-security -Wno-unused-parameter -Winvalid-pch
                      -Werror=unused-result)

# lld links the large test executables at about half the processor time of the default
# linker (core_tests in release: 1.3 s against 2.5 s) and a third of its wall time.
find_program(CORVANTO_LLD ld.lld)
if(CORVANTO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Sanitizer builds run the tests, not a debugger: line tables (-g1) are all a report's stack
# needs, and cost less to compile and link than full debug information. They stay at -O0:
# -O1 made their compiles about 40% dearer and saved little of the tests' time, which goes
# mostly into waiting.
if(NOT CORVANTO_SANITIZE STREQUAL "")
  add_compile_options(-g1)
endif()
# The release build the same: backtraces and profiles keep their functions and lines, and
# its compiles cost about 30% less than with full debug information (the package strips
# the program anyway). Step through locals in the debug preset.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
if(CORVANTO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CORVANTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CORVANTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CORVANTO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# wx's own flags as imported targets: wx::base for the engine, wx::gui for the GUI layer.
function(corvanto_import_wx)
  add_library(corvanto_wx_base INTERFACE)
  add_library(wx::base ALIAS corvanto_wx_base)
  add_library(corvanto_wx_gui INTERFACE)
  add_library(wx::gui ALIAS corvanto_wx_gui)
  # wxWidgets_CXX_FLAGS mixes definitions and include switches; split them up.
  set(defs "")
  set(incs "")
  foreach(flag IN LISTS wxWidgets_CXX_FLAGS)
    if(flag MATCHES "^-D(.*)")
      list(APPEND defs ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-I(.*)")
      list(APPEND incs ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(APPEND defs ${wxWidgets_DEFINITIONS})
  list(APPEND incs ${wxWidgets_INCLUDE_DIRS})
  set(base_libs "")
  set(gui_libs "")
  foreach(lib IN LISTS wxWidgets_LIBRARIES)
    if(lib MATCHES "baseu")
      list(APPEND base_libs ${lib})
    endif()
    list(APPEND gui_libs ${lib})
  endforeach()
  foreach(t corvanto_wx_base corvanto_wx_gui)
    target_compile_definitions(${t} INTERFACE ${defs})
    target_include_directories(${t} SYSTEM INTERFACE ${incs})
  endforeach()
  target_link_libraries(corvanto_wx_base INTERFACE ${base_libs} Threads::Threads)
  target_link_libraries(corvanto_wx_gui INTERFACE ${gui_libs} Threads::Threads)
  # Every GUI unit compiles with -pthread (GTK's flags bring it to some): the GUI layer's
  # precompiled headers serve only units whose flags define the same macros.
  target_compile_options(corvanto_wx_gui INTERFACE -pthread)
  corvanto_write_wx_guard(${incs})
endfunction()

# ---- Precompiled headers of the GUI layer ----------------------------------------------
# Most of a GUI unit's compile time went into parsing the toolkit's headers (a frame file:
# 2.8 of its 4.0 s). The GUI libraries and the GUI test executables take them precompiled,
# each from one header built once per kind (corvanto_gui_pch_producer: the libraries' in
# src/, the tests' in tests/, as each folder's flags differ). A precompiled header serves
# a unit only when the unit's flags match its own; GCC parses the headers as text
# otherwise, so a mismatch costs time, never correctness.
set(CORVANTO_GUI_PCH_HEADERS
  <string> <vector> <memory> <functional> <algorithm> <filesystem> <array> <chrono>
  <wx/app.h> <wx/bitmap.h> <wx/bmpbuttn.h> <wx/button.h> <wx/checkbox.h> <wx/checklst.h>
  <wx/choice.h> <wx/dialog.h> <wx/filedlg.h> <wx/frame.h> <wx/gbsizer.h> <wx/image.h>
  <wx/listbox.h> <wx/listctrl.h> <wx/log.h> <wx/menu.h> <wx/msgdlg.h> <wx/notebook.h>
  <wx/panel.h> <wx/radiobut.h> <wx/sizer.h> <wx/slider.h> <wx/statbmp.h> <wx/statbox.h>
  <wx/stattext.h> <wx/textctrl.h> <wx/tglbtn.h> <wx/timer.h> <wx/toolbar.h> <wx/utils.h>)

# corvanto_gui_pch_producer(<name> [HEADERS <further headers>...] [LIBS <targets>...])
# The target whose precompiled header the GUI targets of the calling folder's kind reuse.
function(corvanto_gui_pch_producer name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(WRITE ${source} "// The precompiled headers' own unit: nothing but them.\n")
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE wx::gui ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${CORVANTO_GUI_PCH_HEADERS} ${ARG_HEADERS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()

# ---- Layers ------------------------------------------------------------------------------
# A layer break fails at configure or compile time. Three rules, all set up here:
#
# 0. Every library names its layer (corvanto_library ... LAYER <n>): engine libraries count
#    their layers from the platform up, window libraries theirs from the first window layer,
#    all of which lie above the engine. A library may name under DEPS only libraries of a
#    lower layer of its own kind, and a window library any engine library; a dependency on a
#    library of the same or a higher layer stops the configuration, and so does every cycle,
#    since a cycle has to climb back somewhere.
# 1. A library sees only its own headers and those of the libraries it names under DEPS,
#    and theirs, down to the bottom layer. It includes from a view folder of its own in the
#    build tree, <build>/layers/<name>/, which holds one link per visible source folder; an
#    include of any other folder of ours (a higher layer, or one not declared) fails with
#    "No such file or directory". A folder under src/ is included as "<folder>/<File>.h"
#    (src/machine/Foo.h as "machine/Foo.h"); a folder elsewhere by its path from the project
#    root (driver/src/Foo.h as "driver/src/Foo.h"). A folder declares its layer with nothing
#    but its DEPS: add no include path of the source tree to a library (the source root and
#    src/ are taken off again, so that they open no way around the views).
# 2. An engine library (no GUI) sees only wxBase: it compiles with wxUSE_GUI=0, and a guard
#    folder ahead of wx's own holds, for each header of the wx GUI libraries, one that stops
#    the compile with an #error naming the header. The engine's test executables, which run
#    headless, compile the same way.
#
# tests/layers/ proves them: CTest configures a small project whose libraries break rule 0,
# and compiles probe files that break rules 1 and 2, and expects the refusals with these
# messages.

# Writes the guard folder: a header of wx is taken for a GUI header when it declares a
# class or function of a GUI library (WXDLLIMPEXP_CORE, _ADV, _GL, ...) and nothing of
# wxBase (WXDLLIMPEXP_BASE, _NET, _XML). No wxBase header includes one under wxUSE_GUI=0.
function(corvanto_write_wx_guard)
  set(guard ${CMAKE_BINARY_DIR}/layers/wxbase-guard)
  set(gui_libs "CORE|ADV|GL|HTML|AUI|XRC|RICHTEXT|PROPGRID|STC|MEDIA|QA|WEBVIEW|RIBBON")
  set(gui_re "(^[ \t]*|(class|struct|extern)[ \t]+)WXDLLIMPEXP_(${gui_libs})([^A-Z_]|$)")
  set(base_re "WXDLLIMPEXP_(BASE|NET|XML)([^A-Z_]|$)")
  set(count 0)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE headers RELATIVE ${dir} ${dir}/wx/*.h)
    foreach(header IN LISTS headers)
      set(shim ${guard}/${header})
      if(EXISTS ${shim})
        math(EXPR count "${count} + 1")
        continue()
      endif()
      file(STRINGS ${dir}/${header} gui REGEX "${gui_re}" LIMIT_COUNT 1)
      if(NOT gui)
        continue()
      endif()
      file(STRINGS ${dir}/${header} base REGEX "${base_re}" LIMIT_COUNT 1)
      if(base)
        continue()
      endif()
      file(WRITE ${shim} "#error \"<${header}> is a header of the wx GUI: engine code may use wxBase only (cmake/Corvanto.cmake, Layers)\"\n")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "no wx GUI header found to guard against: wx's include folders are ${ARGN}")
  endif()
  set(CORVANTO_WX_GUARD ${guard} CACHE INTERNAL "guard folder of the wx GUI headers")
endfunction()

# Makes `target` an engine target: wxBase only, the guard folder ahead of wx's headers.
function(corvanto_engine_only target)
  target_include_directories(${target} BEFORE PRIVATE ${CORVANTO_WX_GUARD})
  target_compile_definitions(${target} PRIVATE wxUSE_GUI=0)
endfunction()

# Source files per unit of the libraries' unity builds (0: each file on its own).
set(CORVANTO_LIBRARY_UNITY_BATCH 8 CACHE STRING "Source files per unit of the libraries' unity builds; 0 for none")

# Compiles `target` as a unity build, `batch` files to a unit (none for 0). Names in a
# file's anonymous namespace and its static functions must then differ from those of the
# other files of its folder; a file that cannot be merged is named in its folder's
# corvanto_compile_apart (below). GCC takes a class defined in an anonymous namespace of a
# unit for one in a header and warns of it: the warning is off for these units.
function(corvanto_unity_build target batch)
  if(batch GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# corvanto_compile_apart(<files>...)
# Leaves files of the calling folder out of its library's unity build: each compiles on its
# own, as without one. For a file whose anonymous namespace or static functions hold a name
# that another file of the folder defines too, or one that sets a macro before its includes.
function(corvanto_compile_apart)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "corvanto_compile_apart: no file ${file}")
    endif()
  endforeach()
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# corvanto_library(<name> [GUI] LAYER <n> [DEPS <targets>...])
# Builds every .cpp of the calling folder into the static library corvanto_<name>. GUI
# marks a library of the GUI layer (it links the whole toolkit); any other is an engine
# library. LAYER is its layer among the libraries of its kind (1 the lowest). DEPS are the
# libraries (and outside targets) it uses; they set what it sees (Layers above).
function(corvanto_library name)
  cmake_parse_arguments(ARG "GUI" "LAYER" "DEPS" ${ARGN})
  if(NOT ARG_LAYER MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "corvanto_library(${name}): name its layer, LAYER <n> (cmake/Corvanto.cmake, Layers)")
  endif()
  set(target corvanto_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(prefix MATCHES "^\\.\\./")
    file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    CORVANTO_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}
    CORVANTO_PREFIX "${prefix}"
    CORVANTO_DEPS "${ARG_DEPS}"
    CORVANTO_GUI "${ARG_GUI}"
    CORVANTO_LAYER ${ARG_LAYER})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/layers/${name})
  target_compile_options(${target} PRIVATE ${CORVANTO_WARNINGS})
  corvanto_unity_build(${target} ${CORVANTO_LIBRARY_UNITY_BATCH})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(ARG_GUI)
    target_link_libraries(${target} PUBLIC wx::gui)
    target_precompile_headers(${target} REUSE_FROM corvanto_gui_pch)
  else()
    target_link_libraries(${target} PUBLIC wx::base)
    corvanto_engine_only(${target})
    # The benchmarks link every engine library.
    set_property(GLOBAL APPEND PROPERTY CORVANTO_ENGINE_LIBRARIES ${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANTO_LIBRARIES ${target})
  # The views need every library's DEPS, known once the whole tree is read.
  get_property(deferred GLOBAL PROPERTY CORVANTO_VIEWS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY CORVANTO_VIEWS_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL corvanto_write_layer_views)
  endif()
endfunction()

# The corvanto libraries that `target` reaches through DEPS, itself included.
function(corvanto_visible_libraries target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(folder ${lib} CORVANTO_FOLDER)
    if(NOT folder)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} CORVANTO_DEPS)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# "engine layer <n>" or "window layer <n>", as a refusal names a library's layer.
function(corvanto_layer_name lib out)
  get_target_property(gui ${lib} CORVANTO_GUI)
  get_target_property(layer ${lib} CORVANTO_LAYER)
  if(gui)
    set(${out} "window layer ${layer}" PARENT_SCOPE)
  else()
    set(${out} "engine layer ${layer}" PARENT_SCOPE)
  endif()
endfunction()

# Refuses a library's DEPS entry on a library of its own or a higher layer (rule 0 above);
# outside targets are not ours to order.
function(corvanto_check_layer_order)
  get_property(libraries GLOBAL PROPERTY CORVANTO_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_target_property(gui ${lib} CORVANTO_GUI)
    get_target_property(layer ${lib} CORVANTO_LAYER)
    get_target_property(deps ${lib} CORVANTO_DEPS)
    foreach(dep IN LISTS deps)
      if(NOT TARGET ${dep} OR NOT dep IN_LIST libraries)
        continue()
      endif()
      get_target_property(dep_gui ${dep} CORVANTO_GUI)
      get_target_property(dep_layer ${dep} CORVANTO_LAYER)
      if(gui AND NOT dep_gui)
        continue()
      endif()
      if(dep_gui AND NOT gui OR NOT dep_layer LESS layer)
        corvanto_layer_name(${lib} lib_name)
        corvanto_layer_name(${dep} dep_name)
        message(FATAL_ERROR "${lib} (${lib_name}) may not use ${dep} (${dep_name}): a library uses only "
          "libraries of lower layers (cmake/Corvanto.cmake, Layers)")
      endif()
    endforeach()
  endforeach()
endfunction()

# Fills each library's view folder with links to the folders it may include, after the
# whole tree has been read and the layers' order checked. An engine library that reaches
# a GUI library is refused here.
function(corvanto_write_layer_views)
  corvanto_check_layer_order()
  get_property(libraries GLOBAL PROPERTY CORVANTO_LIBRARIES)
  foreach(lib IN LISTS libraries)
    string(REGEX REPLACE "^corvanto_" "" name ${lib})
    set(view ${CMAKE_BINARY_DIR}/layers/${name})
    get_target_property(lib_gui ${lib} CORVANTO_GUI)
    corvanto_visible_libraries(${lib} visible)
    set(wanted "")
    foreach(other IN LISTS visible)
      get_target_property(other_gui ${other} CORVANTO_GUI)
      if(other_gui AND NOT lib_gui)
        message(FATAL_ERROR "${lib} is an engine library but reaches the GUI library ${other} through DEPS")
      endif()
      get_target_property(folder ${other} CORVANTO_FOLDER)
      get_target_property(prefix ${other} CORVANTO_PREFIX)
      list(APPEND wanted ${prefix})
      set(link ${view}/${prefix})
      if(IS_SYMLINK ${link})
        file(READ_SYMLINK ${link} old)
        if(old STREQUAL folder)
          continue()
        endif()
        file(REMOVE ${link})
      endif()
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${folder} ${link} SYMBOLIC)
    endforeach()
    # Links of folders that are no longer visible (a DEPS entry taken out) go.
    file(GLOB_RECURSE links LIST_DIRECTORIES true RELATIVE ${view} ${view}/*)
    foreach(rel IN LISTS links)
      if(IS_SYMLINK ${view}/${rel} AND NOT rel IN_LIST wanted)
        file(REMOVE ${view}/${rel})
      endif()
    endforeach()
    # The source root and src/ would see every folder: only the view stays.
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(dirs ${lib} ${property})
      if(dirs)
        list(REMOVE_ITEM dirs ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/)
        set_target_properties(${lib} PROPERTIES ${property} "${dirs}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Test files compiled together in one unit of a test executable's unity build (0: each
# file on its own, for a developer who rebuilds one file often).
set(CORVANTO_TEST_UNITY_BATCH 16 CACHE STRING "Test files per unit of the test executables' unity builds; 0 for none")
option(CORVANTO_GUI_TESTS_ALONE "Also run every GUI test in a process (and X server) of its own" OFF)

# corvanto_tests(<name> LIBS <targets>... [GUI] [LABEL <label>] [SHARDS <n>])
# Every *Test.cpp of the calling folder becomes part of the executable <name>_tests,
# labelled "unit" ("gui" with GUI, or the given LABEL, e.g. "e2e"). Files named
# *ConcurrencyTest.cpp go to <name>_concurrency_tests instead, labelled "concurrency":
# the ThreadSanitizer run takes those. GUI tests run each under their own X server (a
# real window, Mesa's software OpenGL). SHARDS splits a GUI executable's whole run into
# that many CTest entries, <name>_tests.<i>of<n>, each one process with its X server that
# runs every n-th test (GoogleTest's sharding). APART <suffix> <filter> takes the tests a
# GoogleTest filter names out of an executable's whole run into an entry of their own,
# <name>_tests.<suffix>, that runs beside it: tests that only compute, away from tests that
# wait for a clock, so that neither waits for the other and the clock's tests keep the
# company they always had. APART <suffix> <filter> <n> splits those into n entries,
# <name>_tests.<suffix>.<i>of<n>, each running every n-th of them.
function(corvanto_tests name)
  cmake_parse_arguments(ARG "GUI" "LABEL;SHARDS" "LIBS;APART" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  set(plain "")
  set(concurrent "")
  foreach(f IN LISTS all)
    if(f MATCHES "ConcurrencyTest\\.cpp$")
      list(APPEND concurrent ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()
  if(ARG_GUI)
    set(main corvanto_test_gui_main)
    set(label gui)
  else()
    set(main corvanto_test_main)
    set(label unit)
  endif()
  if(ARG_LABEL)
    set(label ${ARG_LABEL})
  endif()
  foreach(kind plain concurrent)
    if(NOT ${kind})
      continue()
    endif()
    # The ThreadSanitizer build runs only the concurrency tests; it skips building the rest.
    if(CORVANTO_CONCURRENCY_TESTS_ONLY AND kind STREQUAL "plain")
      continue()
    endif()
    if(kind STREQUAL "plain")
      set(exe ${name}_tests)
      set(exe_label ${label})
    else()
      set(exe ${name}_concurrency_tests)
      set(exe_label concurrency)
    endif()
    add_executable(${exe} ${${kind}})
    target_compile_options(${exe} PRIVATE ${CORVANTO_WARNINGS})
    # A unity build: most of a test file's compile time goes into the headers it shares
    # with the other files of its folder (GoogleTest, wx, the fixtures); eight GUI test files
    # compile in a third of their time apart, and sixteen to a unit took the test code a
    # quarter less time than eight (a clean release build). Names in a file's anonymous
    # namespace must differ from those of the other files of its folder. GCC then takes a
    # test class whose fixture lives in an anonymous namespace for one in a header, and
    # warns of it.
    corvanto_unity_build(${exe} ${CORVANTO_TEST_UNITY_BATCH})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} ${main} corvanto_test_support GTest::gtest GTest::gmock)
    if(ARG_GUI)
      target_precompile_headers(${exe} REUSE_FROM corvanto_gui_test_pch)
    endif()
    if(ARG_GUI AND exe_label STREQUAL "e2e")
      # The program runs as on an operator's desktop, under a window manager.
      set_property(TARGET ${exe} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-under-xvfb.sh --wm openbox)
    elseif(ARG_GUI)
      set_property(TARGET ${exe} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-under-xvfb.sh)
    else()
      corvanto_engine_only(${exe})
    endif()
    set(test_data "CORVANTO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    # End-to-end tests put module emulators on veth pairs, and the driver looks for its
    # modules on every card: two of them at once would answer each other's scans.
    set(lock "")
    if(exe_label STREQUAL "e2e")
      set(lock RESOURCE_LOCK raw_ethernet)
    endif()
    # One entry per test, each in a process of its own. Listing the tests starts no X server
    # (cmake/run-under-xvfb.sh) and takes well under a second; the limit is for a machine
    # that is busy building. The sanitizer builds run each executable whole only: a
    # sanitizer's start-up in every process cost them four times the tests' own time, and
    # the release build already runs every test alone. The GUI's executables run whole
    # only, unless CORVANTO_GUI_TESTS_ALONE asks for their tests alone as well: an X server
    # and the toolkit's start in every test's process cost more than the tests themselves.
    if(CORVANTO_SANITIZE STREQUAL "" AND (NOT ARG_GUI OR CORVANTO_GUI_TESTS_ALONE))
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${exe_label} TIMEOUT 300 ENVIRONMENT "${test_data}" ${lock})
    endif()
    # And the whole executable in one process, as a developer runs it: a test that passes
    # only in a process of its own (state another test left behind) fails here. It is the
    # longest entry of its executable, so CTest starts it first, the executables of more
    # test files before the others (on a clean build CTest knows no times yet; the longest
    # one started last would run alone at the end). It prints only the failures and the
    # summary, so that a failure stands near the top of its output; a test that hangs ends
    # it with the threads' stacks (tests/support/GuiTestMain.cpp for the GUI's). Its
    # pictures go to a folder of its own, apart from those of the tests run alone beside it
    # (tests/support/Screenshot.h). The engine's executables run whole in the
    # AddressSanitizer build already; the release build runs them whole only where that
    # build does not reach (the GUI's).
    if(CORVANTO_SANITIZE STREQUAL "" AND NOT ARG_GUI)
      continue()
    endif()
    list(LENGTH ${kind} files)
    math(EXPR cost "1000 + 10 * ${files}")
    set(shards 1)
    if(ARG_SHARDS AND ARG_GUI AND CORVANTO_SANITIZE STREQUAL "")
      set(shards ${ARG_SHARDS})
      math(EXPR cost "1000 + 10 * ${files} / ${shards}")
    endif()
    foreach(shard RANGE 1 ${shards})
      set(entry ${exe})
      set(whole_env "${test_data}")
      if(shards GREATER 1)
        set(entry ${exe}.${shard}of${shards})
        math(EXPR index "${shard} - 1")
        list(APPEND whole_env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
      endif()
      set(runs "${entry}||")
      if(ARG_APART AND kind STREQUAL "plain" AND shards EQUAL 1)
        list(GET ARG_APART 0 suffix)
        list(GET ARG_APART 1 filter)
        set(runs "${entry}|--gtest_filter=-${filter}|")
        # Tests apart that only compute may be split further, each part a process of its
        # own that runs every n-th of them: on a busy machine the parts share its cores.
        set(parts 1)
        list(LENGTH ARG_APART apart_args)
        if(apart_args GREATER 2)
          list(GET ARG_APART 2 parts)
        endif()
        if(parts GREATER 1)
          math(EXPR last "${parts} - 1")
          foreach(part RANGE 0 ${last})
            math(EXPR number "${part} + 1")
            list(APPEND runs "${entry}.${suffix}.${number}of${parts}|--gtest_filter=${filter}|${part}")
          endforeach()
        else()
          list(APPEND runs "${entry}.${suffix}|--gtest_filter=${filter}|")
        endif()
      endif()
      foreach(run IN LISTS runs)
        string(REPLACE "|" ";" run "${run}")
        list(GET run 0 run_name)
        list(GET run 1 run_filter)
        list(GET run 2 run_part)
        set(run_env "${whole_env}")
        if(NOT run_part STREQUAL "")
          list(APPEND run_env "GTEST_TOTAL_SHARDS=${parts}" "GTEST_SHARD_INDEX=${run_part}")
        endif()
        if(ARG_GUI)
          list(APPEND run_env "CORVANTO_ARTEFACTS=${CMAKE_BINARY_DIR}/artefacts/${run_name}")
        endif()
        add_test(NAME ${run_name} COMMAND ${exe} --gtest_brief=1 ${run_filter})
        set_tests_properties(${run_name} PROPERTIES LABELS ${exe_label} TIMEOUT 1800 COST ${cost} ENVIRONMENT "${run_env}" ${lock})
      endforeach()
    endforeach()
  endforeach()
endfunction()
