# The update check: package verification with signatures of the real
# minisign tool, the check against a loopback HTTP server (python3), and the
# replacement of a program copy in a temporary folder.
quellport_test(update_verify_test SOURCES ${TEST_DIR}/package_verify_test.cpp LABELS e2e)
quellport_test(update_check_test SOURCES ${TEST_DIR}/update_check_test.cpp LABELS e2e)

# A stand-in for the program: the same check and helper mode, headless.
add_executable(update_driver ${TEST_DIR}/update_driver.cpp)
target_link_libraries(update_driver PRIVATE quellport_app)
quellport_test(update_replace_test SOURCES ${TEST_DIR}/self_replace_test.cpp LABELS e2e)
target_compile_definitions(update_replace_test PRIVATE UPDATE_DRIVER="$<TARGET_FILE:update_driver>")
add_dependencies(update_replace_test update_driver)
quellport_test(update_thread_test SOURCES ${TEST_DIR}/update_thread_test.cpp LABELS e2e threads)
