# Every library compiles its files a few at a time as one unit: the headers they share
# (Qt's above all, the standard library's, nlohmann/json) and their inline code cost more
# than most files themselves (eight of the clutter screens' files: 160 CPU seconds alone,
# 64 as one unit). Files of one folder therefore keep their file-local names apart; a file
# that must stay out sets SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt.

# One static library per source folder: brivane_library(<name> DEPS ... [EXCLUDE file...])
# collects the folder's own .cpp files (not those of sub-folders, which are libraries
# of their own), leaving out the EXCLUDE files.
function(brivane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(BRIVANE_LIBRARY_UNITY_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${BRIVANE_LIBRARY_UNITY_BATCH})
  endif()
  _brivane_precompile(${name} library "${sources}" ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# One test executable per test folder: brivane_tests(<name> DEPS ...) builds every
# *_test.cpp in the folder and registers each GoogleTest case with CTest.
function(brivane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  # Test files share most of their instantiations (GoogleTest, the standard library,
  # the types under test); compiling a few as one unit generates that code once.
  if(BRIVANE_TEST_UNITY_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${BRIVANE_TEST_UNITY_BATCH})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} brivane_testsupport GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${BRIVANE_TEST_COMPILE_OPTIONS})
  add_dependencies(${name} brivane_resources)
  _brivane_precompile(${name} tests "${sources}" ${ARG_DEPS})
  _brivane_register_tests(${name})
endfunction()

# CTest entries for a test executable. BRIVANE_TEST_GROUP_SIZE > 1 runs groups of whole
# suites of about that many cases as one process each (BrivaneTestGroups.cmake says why);
# 1 gives every case an entry of its own. Either way the cases are listed when CTest
# starts, from the executable as built. The tests find their fixtures from the
# configured source tree.
function(_brivane_register_tests name)
  if(BRIVANE_TEST_GROUP_SIZE LESS_EQUAL 1)
    # One environment entry only: in this discovery mode a second one would be read as a
    # property name.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${ctest_file}]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE} OR
     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${CMAKE_SOURCE_DIR}/cmake/BrivaneTestGroups.cmake]==])
    set(EXECUTABLE [==[$<TARGET_FILE:${name}>]==])
    set(NAME [==[${name}]==])
    set(WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(CTEST_FILE [==[${ctest_file}]==])
    set(GROUP_SIZE ${BRIVANE_TEST_GROUP_SIZE})
    set(TIMEOUT 60)
    set(PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    include([==[${CMAKE_SOURCE_DIR}/cmake/BrivaneTestGroups.cmake]==])
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Precompiled headers (BRIVANE_PCH). The third-party headers that cost most to parse are
# compiled once for each kind of target, in a small host target, and every target of that
# kind reuses them: GoogleTest in the tests, Qt in the targets that use Qt, nlohmann/json
# in the library sources that include it. GCC refuses a precompiled header built with
# other flags or macros (-Winvalid-pch says so, and the build goes on without it).
# BRIVANE_PCH=OFF builds without them, which shows whether every file includes what it uses.

# The Qt headers most window code includes, by module. Whole-module headers (<QtWidgets>)
# cost more to load in every file than they save; add a class here once many files use it.
set(BRIVANE_PCH_QT_CORE <QObject> <QString> <QStringList> <QVariant> <QTimer>
    <QCoreApplication> <QMetaObject>)
set(BRIVANE_PCH_QT_GUI <QColor> <QFont> <QIcon> <QImage> <QPainter> <QPalette> <QPixmap>)
set(BRIVANE_PCH_QT_WIDGETS <QApplication> <QWidget> <QMainWindow> <QLabel> <QPushButton>
    <QBoxLayout>)

# _brivane_precompile(<target> library|tests <sources> <link items...>)
function(_brivane_precompile target role sources)
  if(NOT BRIVANE_PCH)
    return()
  endif()
  _brivane_qt_module(qt ${ARGN})
  if(role STREQUAL "tests" OR qt)
    _brivane_pch_host_name(host ${role} "${qt}")
  else()
    # A library takes nlohmann/json only in the files that include it; loading it into
    # the others would cost time and hide a missing include.
    _brivane_json_sources(json_sources ${sources})
    if(NOT json_sources)
      return()
    endif()
    set(other_sources ${sources})
    list(REMOVE_ITEM other_sources ${json_sources})
    if(other_sources)
      set_source_files_properties(${other_sources} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    _brivane_pch_host_name(host library json)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# The hosts of the precompiled headers, one for each kind of target: an executable for
# tests (so that its flags are those of the test executables), an object library for
# libraries. Each links what its headers need, which gives it the macros of the targets
# that reuse it. Defined once, here at the top (no folder's settings leak into them), and
# built only when some target uses them.
function(brivane_pch_hosts)
  if(NOT BRIVANE_PCH)
    return()
  endif()
  set(qt_Core ${BRIVANE_PCH_QT_CORE})
  set(qt_Gui ${qt_Core} ${BRIVANE_PCH_QT_GUI})
  set(qt_Widgets ${qt_Gui} ${BRIVANE_PCH_QT_WIDGETS})
  _brivane_pch_host(library json "<nlohmann/json.hpp>" nlohmann_json::nlohmann_json)
  foreach(module Core Gui Widgets)
    _brivane_pch_host(library ${module} "${qt_${module}}" Qt6::${module})
  endforeach()
  if(BRIVANE_BUILD_TESTS)
    set(gtest <gtest/gtest.h> <gmock/gmock.h>)
    _brivane_pch_host(tests "" "${gtest}" GTest::gmock)
    foreach(module Core Gui Widgets)
      _brivane_pch_host(tests ${module} "${gtest};${qt_${module}}" GTest::gmock Qt6::${module})
    endforeach()
  endif()
endfunction()

# _brivane_pch_host(library|tests <content> <headers> <link items...>)
function(_brivane_pch_host role content headers)
  _brivane_pch_host_name(host ${role} "${content}")
  set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
  if(role STREQUAL "tests")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${host} EXCLUDE_FROM_ALL ${source})
    set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    target_compile_options(${host} PRIVATE ${BRIVANE_TEST_COMPILE_OPTIONS})
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// Only its precompiled header is used.\n")
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${source})
  endif()
  target_link_libraries(${host} PRIVATE ${ARGN})
  target_precompile_headers(${host} PRIVATE ${headers})
endfunction()

function(_brivane_pch_host_name out role content)
  if(content)
    set(${out} brivane_pch_${role}_${content} PARENT_SCOPE)
  else()
    set(${out} brivane_pch_${role} PARENT_SCOPE)
  endif()
endfunction()

# The widest Qt module (Core, Gui or Widgets) among the link items and what they link
# publicly, or nothing when none is Qt.
function(_brivane_qt_module out)
  set(rank 0)
  set(pending ${ARGN})
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6?::Widgets$" AND rank LESS 3)
      set(rank 3)
    elseif(item MATCHES "^Qt6?::Gui$" AND rank LESS 2)
      set(rank 2)
    elseif(item MATCHES "^Qt6?::Core$" AND rank LESS 1)
      set(rank 1)
    endif()
    get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(modules "" Core Gui Widgets)
  list(GET modules ${rank} module)
  set(${out} ${module} PARENT_SCOPE)
endfunction()

# The sources that include nlohmann/json, directly or through a header of ours. Which
# headers do is worked out once per configure; a file that changes its includes is sorted
# again at the next configure (until then it is only built a little slower or faster).
function(_brivane_json_sources out)
  get_property(json_headers GLOBAL PROPERTY BRIVANE_JSON_HEADERS)
  get_property(known GLOBAL PROPERTY BRIVANE_JSON_HEADERS_KNOWN)
  if(NOT known)
    file(GLOB_RECURSE headers RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.h)
    foreach(header IN LISTS headers)
      _brivane_quoted_includes(includes_${header} ${CMAKE_SOURCE_DIR}/src/${header})
    endforeach()
    set(json_headers "")
    set(changed ON)
    while(changed)
      set(changed OFF)
      foreach(header IN LISTS headers)
        if(header IN_LIST json_headers)
          continue()
        endif()
        foreach(included IN LISTS includes_${header})
          if(included MATCHES "^nlohmann/" OR included IN_LIST json_headers)
            list(APPEND json_headers ${header})
            set(changed ON)
            break()
          endif()
        endforeach()
      endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY BRIVANE_JSON_HEADERS ${json_headers})
    set_property(GLOBAL PROPERTY BRIVANE_JSON_HEADERS_KNOWN ON)
  endif()
  set(result "")
  foreach(source IN LISTS ARGN)
    _brivane_quoted_includes(includes ${source})
    foreach(included IN LISTS includes)
      if(included MATCHES "^nlohmann/" OR included IN_LIST json_headers)
        list(APPEND result ${source})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The paths a file includes, "..." or <...>, as written.
function(_brivane_quoted_includes out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(result "")
  foreach(line IN LISTS lines)
    if(line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
      list(APPEND result ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
