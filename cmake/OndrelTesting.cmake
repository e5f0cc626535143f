find_package(GTest REQUIRED)
include(GoogleTest)

# ondrel_add_test(NAME LABEL unit|integration|gui SOURCES ... LIBS ...
#                 [LABELS extra...] [PROPERTIES prop value ...])
# One GoogleTest program; each of its tests becomes a CTest test with the label.
# Extra LABELS (e.g. concurrency) pick tests for the sanitizer runs; PROPERTIES go
# to every discovered test (e.g. RESOURCE_LOCK microphone for tests that feed the
# one virtual microphone, so they never run at the same time).
function(ondrel_add_test name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    if(NOT T_LABEL MATCHES "^(unit|integration|gui)$")
        message(FATAL_ERROR "ondrel_add_test(${name}): LABEL must be unit, integration or gui")
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${T_LABEL};${T_LABELS}" ${T_PROPERTIES}
        DISCOVERY_TIMEOUT 60)
endfunction()
