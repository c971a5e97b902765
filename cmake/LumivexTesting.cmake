# lumivex_add_qtest(NAME <name> SOURCES <files...> [LIBS <targets...>]
#                   [LABELS <unit|gui|net|threads|slow...>] [TIMEOUT <s>] [PRIVILEGED])
#
# Builds one Qt Test executable and registers it with CTest. Every test gets its own
# temporary HOME and XDG folders from the shared test library's main. PRIVILEGED tests
# exit with 77 where they cannot run (not root, no namespaces); CTest reports them as
# skipped. Targets labelled `threads` or `sanitize` (hostile input) are collected for the
# sanitizer build's target `threads_tests`.
set_property(GLOBAL PROPERTY LUMIVEX_THREAD_TEST_TARGETS "")

function(lumivex_add_qtest)
    cmake_parse_arguments(T "PRIVILEGED" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES
        AUTOMOC ON
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${T_NAME} PRIVATE lumivex_testsupport ${T_LIBS})
    # A test program's own code is compiled with light optimisation, which builds it in
    # about half the time; the code under test keeps its own optimisation.
    target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMIVEX_CTI_DIR=${LUMIVEX_CTI_DIR}")
    lumivex_test_labels(${T_NAME} ${T_LABELS})
endfunction()

# lumivex_test_labels(<name> <labels...>)
# Labels the test <name>, which runs the program of the same name; one labelled `threads`
# or `sanitize` joins the target `threads_tests` (and the thread sanitizer build runs it
# with GLib's slices from malloc).
function(lumivex_test_labels name)
    set_tests_properties(${name} PROPERTIES LABELS "${ARGN}")
    if("threads" IN_LIST ARGN OR "sanitize" IN_LIST ARGN)
        set_property(GLOBAL APPEND PROPERTY LUMIVEX_THREAD_TEST_TARGETS ${name})
        if(LUMIVEX_SANITIZE STREQUAL "thread")
            # GLib's slice allocator passes memory between threads behind its own locks,
            # which the thread sanitizer does not see; allocations it takes from malloc
            # the sanitizer follows.
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT G_SLICE=always-malloc)
        endif()
    endif()
    if(LUMIVEX_SANITIZE STREQUAL "address")
        # The leak check at exit reads the list of loaded files again for every frame it
        # cannot place, such as every frame of an unloaded producer: for a producer's
        # leaked state that took minutes and the test ended as a timeout. The five
        # largest leaks with ten frames each say what leaked and where, in a fraction of
        # that; values given in LSAN_OPTIONS come after these and win. The sanitizer
        # build also gives each test twice its time: its code runs slower throughout.
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "LSAN_OPTIONS=string_prepend:max_leaks=5:malloc_context_size=10:")
        get_test_property(${name} TIMEOUT timeout)
        if(timeout)
            math(EXPR timeout "${timeout} * 2")
            set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
        endif()
    endif()
endfunction()

# Called once after all tests are added.
function(lumivex_finish_tests)
    get_property(targets GLOBAL PROPERTY LUMIVEX_THREAD_TEST_TARGETS)
    add_custom_target(threads_tests)
    if(targets)
        add_dependencies(threads_tests ${targets})
    endif()
endfunction()
