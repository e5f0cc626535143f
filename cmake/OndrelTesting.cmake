find_package(GTest REQUIRED)
include(GoogleTest)

# Under ThreadSanitizer every test gets the options that make the uninstrumented
# Debian libraries (Qt, grpc++, abseil) usable: their own memory calls are not
# checked, and gRPC's internal hand-offs are suppressed (see the file's comment).
set(ONDREL_TEST_ENVIRONMENT "")
if(ONDREL_SANITIZE MATCHES "thread")
    set(ONDREL_TEST_ENVIRONMENT ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan-grpc.supp")
endif()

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
        PROPERTIES ${ONDREL_TEST_ENVIRONMENT} ${T_PROPERTIES}
        DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests flattens its PROPERTIES, so a list of labels given there
    # would become one label and a stray property. The labels are set afterwards
    # instead, from the list of discovered tests, by a file CTest includes after the
    # discovery's own.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
        "if(DEFINED ${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABEL};${T_LABELS}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
