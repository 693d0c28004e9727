# Shared build helpers.

# Warnings for one of our own targets. GCC 12 reports false -Wrestrict warnings inside
# std::string at -O3 (Release), so those stay warnings even when the others are errors.
function(tw_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
        $<$<BOOL:${TW_WERROR}>:-Werror>
        $<$<AND:$<BOOL:${TW_WERROR}>,$<CXX_COMPILER_ID:GNU>>:-Wno-error=restrict>)
endfunction()

# Each target's headers are staged in the build tree as links under their paths from src/:
# <build>/include/<target>/public/platform/asf/metadata_editor.h and .../private/... . A target
# sees its own public and private headers; a target that links it sees only its public ones. No
# target has src/ on its include path, so the compiler refuses another target's private header.
function(tw_header_dir out target kind)
    set(${out} ${CMAKE_BINARY_DIR}/include/${target}/${kind} PARENT_SCOPE)
endfunction()

# tw_target_headers(<target> [PUBLIC_HEADERS a.h ...] [PRIVATE_HEADERS b.h ...])
# Stages headers of the calling folder for <target> (made by tw_add_library); tw_window calls it
# once per tool folder.
function(tw_target_headers target)
    cmake_parse_arguments(H "" "" "PUBLIC_HEADERS;PRIVATE_HEADERS" ${ARGN})
    if(H_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tw_target_headers(${target}): unknown arguments ${H_UNPARSED_ARGUMENTS}")
    endif()
    foreach(kind public private)
        string(TOUPPER ${kind} upper)
        tw_header_dir(dir ${target} ${kind})
        foreach(header IN LISTS H_${upper}_HEADERS)
            set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            if(NOT EXISTS ${source})
                message(FATAL_ERROR "tw_target_headers(${target}): no header ${source}")
            endif()
            file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/src ${source})
            get_filename_component(parent ${dir}/${path} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${source} ${dir}/${path} SYMBOLIC)
            target_sources(${target} PRIVATE ${source})
        endforeach()
    endforeach()
endfunction()

# tw_add_library(<name> [STATIC|INTERFACE] [AUTOMOC] [SOURCES a.cpp ...]
#                [PUBLIC_HEADERS a.h ...] [PRIVATE_HEADERS b.h ...])
# One of the libraries of src/: its sources, its headers staged (see tw_header_dir), the
# project's warnings, and AUTOMOC only when asked (targets that use Qt). STATIC is the default;
# an INTERFACE library has public headers only. Link with target_link_libraries as usual.
function(tw_add_library name)
    cmake_parse_arguments(L "STATIC;INTERFACE;AUTOMOC" "" "SOURCES;PUBLIC_HEADERS;PRIVATE_HEADERS"
        ${ARGN})
    if(L_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tw_add_library(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
    endif()
    # Links left from an earlier configure (a header moved or made private) go first.
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/include/${name})
    tw_header_dir(public ${name} public)
    tw_header_dir(private ${name} private)
    file(MAKE_DIRECTORY ${public} ${private})
    if(L_INTERFACE)
        if(L_SOURCES OR L_PRIVATE_HEADERS OR L_AUTOMOC)
            message(FATAL_ERROR "tw_add_library(${name}): an INTERFACE library has public headers only")
        endif()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${public})
    else()
        add_library(${name} STATIC ${L_SOURCES})
        tw_warnings(${name})
        target_include_directories(${name} PUBLIC ${public} PRIVATE ${private})
        if(L_AUTOMOC)
            set_target_properties(${name} PROPERTIES AUTOMOC ON)
        endif()
    endif()
    tw_target_headers(${name} PUBLIC_HEADERS ${L_PUBLIC_HEADERS} PRIVATE_HEADERS ${L_PRIVATE_HEADERS})
endfunction()

# tw_add_test(NAME SOURCES a.cpp ... LIBS lib ... [PRIVATE_OF target ...] [GUI] [TIMEOUT seconds]
#             [RUNNER script])
# A GoogleTest program registered with CTest. GUI programs bring their own main() through
# tw_test_support (offscreen platform, QApplication) and have AUTOMOC on; others use gtest_main.
# With RUNNER (a script beside the test's CMakeLists.txt), CTest runs the whole program as one
# test through that script, which gets the program's path as its argument. PRIVATE_OF gives the
# test the private headers of the targets named (a test of a target's inner parts).
function(tw_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT;RUNNER" "SOURCES;LIBS;PRIVATE_OF" ${ARGN})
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
    foreach(target IN LISTS T_PRIVATE_OF)
        tw_header_dir(private ${target} private)
        target_include_directories(${name} PRIVATE ${private})
    endforeach()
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
