# Shared build helpers.

# Warnings for one of our own targets. GCC 12 reports false -Wrestrict warnings inside
# std::string at -O3 (Release), so those stay warnings even when the others are errors.
function(tw_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
        $<$<BOOL:${TW_WERROR}>:-Werror>
        $<$<AND:$<BOOL:${TW_WERROR}>,$<CXX_COMPILER_ID:GNU>>:-Wno-error=restrict>)
endfunction()

# tw_add_test(NAME SOURCES a.cpp ... LIBS lib ... [GUI] [TIMEOUT seconds] [RUNNER script])
# A GoogleTest program registered with CTest. GUI programs bring their own main() through
# tw_test_support (offscreen platform, QApplication) and have AUTOMOC on; others use gtest_main.
# With RUNNER (a script beside the test's CMakeLists.txt), CTest runs the whole program as one
# test through that script, which gets the program's path as its argument.
function(tw_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT;RUNNER" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    tw_warnings(${name})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE ${T_LIBS} tw_test_support GTest::gtest)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    # Test helpers are included as "support/..." (tests/support).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TW_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(T_RUNNER)
        add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${T_RUNNER} $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
        return()
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30
        PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
