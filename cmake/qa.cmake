# Each source folder is one library. Sources are globbed so that adding a file needs
# no edit here; platform backends live in linux/, windows/ and macos/ subfolders and
# only the one for the host is compiled. A fake/ subfolder becomes <name>_fake for tests.
# Every compiled target reuses the one precompiled JSON header (see src/CMakeLists.txt).
function(qa_reuse_pch target)
  target_precompile_headers(${target} REUSE_FROM qa_pch)
endfunction()

function(qa_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS;LIBS" ${ARGN})
  set(base ${PROJECT_SOURCE_DIR}/src/${dir})
  qa_record_layer(${name} layer src/${dir})
  file(GLOB srcs CONFIGURE_DEPENDS ${base}/*.cpp)
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${base}/windows/*.cpp)
  elseif(APPLE)
    file(GLOB plat CONFIGURE_DEPENDS ${base}/macos/*.cpp ${base}/macos/*.mm)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${base}/linux/*.cpp)
  endif()
  list(APPEND srcs ${plat})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    qa_reuse_pch(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${L_DEPS} ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${L_DEPS} ${L_LIBS})
  endif()
  file(GLOB fakes CONFIGURE_DEPENDS ${base}/fake/*.cpp)
  if(fakes)
    add_library(${name}_fake STATIC ${fakes})
    qa_reuse_pch(${name}_fake)
    target_link_libraries(${name}_fake PUBLIC ${name})
    qa_record_layer(${name}_fake fake src/${dir}/fake)
  endif()
endfunction()

# The include check (cmake/qa_layer_check.py) learns from these records which folder
# each target owns; the layers a target may include are the targets of ours it links.
# A module links none of ours: INTERFACES names the layers whose header-only
# interfaces it includes.
function(qa_record_layer target kind dir)
  cmake_parse_arguments(R "" "" "INTERFACES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QA_LAYER_TARGETS ${target})
  set_property(GLOBAL PROPERTY QA_LAYER_${target} "${kind}|${dir}|${R_INTERFACES}")
endfunction()

# A module that the program opens at run time. It links no library of ours and uses
# only header-only interfaces of the layers named: the include check holds its includes
# to that, and a check after each link refuses a symbol of ours left for the program
# to supply.
function(qa_module target dir)
  qa_record_layer(${target} module ${dir} ${ARGN})
  if(CMAKE_NM)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${target}>
              -P ${PROJECT_SOURCE_DIR}/cmake/qa_module_check.cmake
      VERBATIM)
  endif()
endfunction()

# Writes the records as "name TAB kind TAB folder TAB layers it may use", then checks
# every include of the tree against them in each build: a wrong-way include fails it.
function(qa_layer_check)
  get_property(targets GLOBAL PROPERTY QA_LAYER_TARGETS)
  set(text "")
  foreach(t IN LISTS targets)
    get_property(record GLOBAL PROPERTY QA_LAYER_${t})
    string(REPLACE "|" ";" record "${record}")
    list(POP_FRONT record kind dir)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    set(deps "")
    foreach(l IN LISTS links)
      if(l IN_LIST targets)
        list(APPEND deps ${l})
      endif()
    endforeach()
    if(kind STREQUAL "module" AND deps)
      message(FATAL_ERROR "${t} links ${deps}: a module links no library of ours")
    endif()
    list(APPEND deps ${record})
    list(JOIN deps " " deps)
    string(APPEND text "${t}\t${kind}\t${dir}\t${deps}\n")
  endforeach()
  set(layers ${CMAKE_BINARY_DIR}/generated/layers.tsv)
  file(WRITE ${layers}.new "${text}")
  file(COPY_FILE ${layers}.new ${layers} ONLY_IF_DIFFERENT)

  set(globs "")
  foreach(top src tests tools server)
    foreach(ext h cpp mm)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/${top}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(script ${PROJECT_SOURCE_DIR}/cmake/qa_layer_check.py)
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${script} ${layers} ${PROJECT_SOURCE_DIR} ${stamp}
    DEPENDS ${script} ${layers} ${sources}
    COMMENT "Checking every include against the declared layers"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()

# Tests of one layer: tests/<dir>/**/*_test.cpp become <name>_tests; files named
# *_threaded_test.cpp go to <name>_threaded_tests, labelled "threaded" so that CI can
# run them under ThreadSanitizer.
function(qa_tests name dir)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  set(base ${PROJECT_SOURCE_DIR}/tests/${dir})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${base}/*_test.cpp)
  set(plain "")
  set(threaded "")
  set(recorded OFF)
  foreach(f IN LISTS all)
    if(f MATCHES "_threaded_test\\.cpp$")
      list(APPEND threaded ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()
  foreach(kind plain threaded)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "threaded")
      set(exe ${name}_threaded_tests)
      set(labels "threaded")
    else()
      set(exe ${name}_tests)
      set(labels "unit")
    endif()
    add_executable(${exe} ${${kind}})
    qa_reuse_pch(${exe})
    if(NOT recorded)
      qa_record_layer(${exe} tests tests/${dir})
      set(recorded ON)
    endif()
    if(kind STREQUAL "threaded")
      set_property(GLOBAL APPEND PROPERTY QA_THREADED_TEST_TARGETS ${exe})
    endif()
    target_link_libraries(${exe} PRIVATE ${T_DEPS} qa_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set(env "QA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QA_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(CMAKE_CROSSCOMPILING)
      # Under an emulator (Wine) every start costs: one ctest per program, each leaving
      # its gtest report for scripts/test-windows to count.
      # (A relative report path: gtest takes "/..." for relative on Windows.)
      add_test(NAME ${exe} COMMAND ${exe} --gtest_output=xml:test-reports/${exe}.xml)
      set_tests_properties(${exe} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
    else()
      gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
    endif()
  endforeach()
endfunction()
