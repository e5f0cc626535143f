find_package(GTest REQUIRED)
include(GoogleTest)

# ondrel_add_test(NAME LABEL unit|integration|gui SOURCES ... LIBS ...)
# One GoogleTest program; each of its tests becomes a CTest test with the label.
# Extra LABELS (e.g. concurrency) pick tests for the sanitizer runs.
function(ondrel_add_test name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABEL MATCHES "^(unit|integration|gui)$")
        message(FATAL_ERROR "ondrel_add_test(${name}): LABEL must be unit, integration or gui")
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${T_LABEL};${T_LABELS}"
        DISCOVERY_TIMEOUT 60)
endfunction()
