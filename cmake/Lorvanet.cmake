# Adds every leaf folder below `root` that has a CMakeLists.txt, outermost first:
# tests and benchmarks of each area live in their own folder and need no list
# kept by hand here.
function(lorvanet_add_subdirs root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*/CMakeLists.txt)
  list(SORT lists)
  set(added "")
  foreach(f IN LISTS lists)
    get_filename_component(d ${f} DIRECTORY)
    set(skip FALSE)
    foreach(a IN LISTS added)
      string(FIND "${d}/" "${a}/" pos)
      if(pos EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      add_subdirectory(${root}/${d} ${CMAKE_CURRENT_BINARY_DIR}/${d})
      list(APPEND added ${d})
    endif()
  endforeach()
endfunction()

# lorvanet_add_qtest(NAME tst_x SOURCES a.cpp LIBS kwbasecore [GUI] [XVFB] [TIMEOUT n] [LABELS l])
# A QtTest executable registered with CTest. GUI tests run on the offscreen
# platform; XVFB tests run under script/xvfb-wrap with a real X server.
function(lorvanet_add_qtest)
  # OPENBOX_FUNCTIONS: test functions that depend on a window manager; they
  # run a second time, as the test ${NAME}_openbox, under openbox on Xvfb.
  # SCALE_ENV VAR [SCALE_DEFAULT n] TIMEOUT_PER_UNIT s: the test runs as many
  # rounds as VAR says when ctest runs (n when unset), and its time limit is
  # TIMEOUT plus s per round, read from VAR at that moment too.
  # COST s: about how many seconds a long test runs (per round with
  # SCALE_ENV). A parallel run starts the costliest first; a fresh tree has
  # no timings of its own, and a long test begun last runs on alone.
  cmake_parse_arguments(T "GUI;XVFB" "NAME;TIMEOUT;SCALE_ENV;SCALE_DEFAULT;TIMEOUT_PER_UNIT;COST"
    "SOURCES;LIBS;LABELS;ENV;OPENBOX_FUNCTIONS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE
    LORVANET_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LORVANET_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_XVFB)
    set(command ${PROJECT_SOURCE_DIR}/script/xvfb-wrap $<TARGET_FILE:${T_NAME}>)
  else()
    set(command $<TARGET_FILE:${T_NAME}>)
  endif()
  if(NOT T_SCALE_ENV)
    add_test(NAME ${T_NAME} COMMAND ${command})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "LORVANET_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "LORVANET_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
  if(T_XVFB)
    set(env "LORVANET_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "LORVANET_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
  endif()
  list(APPEND env ${T_ENV})
  # Objects read off their own thread stop the test (kwthreadcheck.h).
  list(APPEND env "LORVANET_THREAD_CHECKS=1")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  # unit: the tests of kwbase, almanac, platform and the client's own that
  # need no X server; the sanitizer pass of .ci/run runs these (target
  # unit_tests builds them and what they start).
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(area MATCHES "^(kwbase|almanac|platform)(/|$)" OR (area MATCHES "^client(/|$)" AND NOT T_XVFB))
    list(APPEND T_LABELS unit)
    set_property(GLOBAL APPEND PROPERTY LORVANET_UNIT_TESTS ${T_NAME})
  endif()
  if(T_SCALE_ENV)
    # A test property cannot follow the environment ctest runs in, so this
    # test is declared by a file ctest reads when it starts.
    if(NOT T_SCALE_DEFAULT)
      set(T_SCALE_DEFAULT 1)
    endif()
    set(declare "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_declare.cmake")
    file(GENERATE OUTPUT "${declare}" CONTENT
"set(_units ${T_SCALE_DEFAULT})
if(\"\$ENV{${T_SCALE_ENV}}\" MATCHES \"^[1-9][0-9]*$\")
  set(_units \"\$ENV{${T_SCALE_ENV}}\")
endif()
math(EXPR _timeout \"${T_TIMEOUT} + ${T_TIMEOUT_PER_UNIT} * \${_units}\")
math(EXPR _cost \"${T_COST} * \${_units}\")
add_test([=[${T_NAME}]=] \"$<JOIN:${command},\" \">\")
set_tests_properties([=[${T_NAME}]=] PROPERTIES ENVIRONMENT \"${env}\" TIMEOUT \${_timeout}
  LABELS \"${T_LABELS}\" COST \${_cost})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${declare}")
    return()
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    COST ${T_COST})
  if(T_OPENBOX_FUNCTIONS)
    add_test(NAME ${T_NAME}_openbox
      COMMAND ${PROJECT_SOURCE_DIR}/script/xvfb-wrap ${PROJECT_SOURCE_DIR}/script/openbox-wrap
              $<TARGET_FILE:${T_NAME}> ${T_OPENBOX_FUNCTIONS})
    # Both runs use the folder beside the program (a browser cache, say).
    set_tests_properties(${T_NAME} ${T_NAME}_openbox PROPERTIES RESOURCE_LOCK ${T_NAME})
    set_tests_properties(${T_NAME}_openbox PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS};openbox")
  endif()
endfunction()

# lorvanet_add_clienttest(NAME tst_x SOURCES ... LIBS ...): the arguments of
# lorvanet_add_qtest, for a test that runs the real client under Xvfb
# (tests/support/lvclientprocess.h). It is built after the client and
# lvloginrecord, which writes the record an earlier session left.
function(lorvanet_add_clienttest)
  cmake_parse_arguments(C "" "NAME" "" ${ARGN})
  lorvanet_add_qtest(NAME ${C_NAME} XVFB ${C_UNPARSED_ARGUMENTS})
  target_sources(${C_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/lvclientprocess.h)
  add_dependencies(${C_NAME} lvloginrecord)
  if(TARGET lorvanet)
    add_dependencies(${C_NAME} lorvanet)
  endif()
endfunction()
