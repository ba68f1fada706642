# Build settings shared by every target: language level, warnings, ccache, Qt strictness,
# and the two functions through which libraries and tests are declared.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Line tables are enough for backtraces, sanitizer reports and stepping through code; full variable
# information made every object four times larger and the links of the test programs the slowest
# step of the build. Configure a Debug build to inspect variables.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# No precompiled headers: the shared Qt headers they held cost less to parse in each source than
# the headers cost to build, store and map (about 150 MB for each library and test program).

# ccache keyed on paths relative to the source root, so a fresh clone in another folder
# still hits the cache.
find_program(KORVEL_CCACHE ccache)
if(KORVEL_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=true"
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
        "${KORVEL_CCACHE}")
endif()

set(KORVEL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
set(KORVEL_QT_DEFINITIONS
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH
    QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)

# With KORVEL_SANITIZE every target is built and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test --asan), to catch use after free in the
# asynchronous code.
option(KORVEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KORVEL_SANITIZE)
    set(KORVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer)
    # g++ 12 reports moves out of std::variant as "maybe uninitialized" once the sanitizers instrument them.
    list(APPEND KORVEL_WARNINGS -Wno-maybe-uninitialized)
endif()

# korvel_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(korvel_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KORVEL_WARNINGS})
    target_compile_definitions(${name} PUBLIC ${KORVEL_QT_DEFINITIONS})
    # Only the application's own libraries see src/: the libraries at the root never include from it.
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/src/" inSrc)
    if(inSrc EQUAL 0)
        target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    target_compile_options(${name} PUBLIC ${KORVEL_SANITIZER_FLAGS})
    target_link_options(${name} PUBLIC ${KORVEL_SANITIZER_FLAGS})
endfunction()

# korvel_add_test(<name> [WIDGETS] SOURCES ... LIBS ...): one GoogleTest program registered with
# CTest, run offscreen with a fixed locale. WIDGETS runs it in a QApplication, for widget tests.
function(korvel_add_test name)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${KORVEL_WARNINGS} ${KORVEL_SANITIZER_FLAGS})
    target_link_options(${name} PRIVATE ${KORVEL_SANITIZER_FLAGS})
    set(support korvel_test_support)
    if(ARG_WIDGETS)
        set(support korvel_widget_test_support)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${support} GTest::gtest GTest::gmock)
    # Every test source sees the same GoogleTest printers for Qt values.
    target_compile_options(${name} PRIVATE -include "${CMAKE_SOURCE_DIR}/tests/support/qt_printers.h")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=America/Mexico_City"
        TIMEOUT 600)
endfunction()
