include(GoogleTest)

# Common warnings for our own targets.
function(ostrivo_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# A static library made of every source below DIR (recursively, picked up at configure time).
# Usage: ostrivo_add_library(name [DIR dir] [LIBS ...] [PUBLIC_INCLUDE dir])
function(ostrivo_add_library name)
    cmake_parse_arguments(L "" "DIR" "LIBS" ${ARGN})
    if(NOT L_DIR)
        set(L_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    ostrivo_target_defaults(${name})
endfunction()

# One GoogleTest binary; every TEST becomes a ctest case.
# Usage: ostrivo_add_gtest(name SOURCES ... LIBS ... [DB] [GUI])
#   DB : needs the private PostgreSQL cluster (label "db", serialised on one lock)
#   GUI: Qt widgets under the offscreen platform
function(ostrivo_add_gtest name)
    cmake_parse_arguments(T "DB;GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} ostrivo_test_support GTest::gtest GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    ostrivo_target_defaults(${name})
    set(labels unit)
    # One variable only: a ";" inside a property value would split the property list here
    # (the source folder reaches tests through a compiled-in default instead).
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_DB)
        set(labels db)
        list(APPEND props RESOURCE_LOCK postgres)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS "${labels}" ${props})
endfunction()

# One libFuzzer target (clang, OSTRIVO_BUILD_FUZZ=ON). Its own sources carry the fuzzer and
# sanitizer instrumentation; undefined behaviour ends the run as a crash does.
# Usage: ostrivo_add_fuzzer(name SOURCES ... [LIBS ...] [DEFINITIONS ...])
function(ostrivo_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
