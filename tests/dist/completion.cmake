# The bash completion, called as bash calls it.
add_test(NAME dist_bash_completion
         COMMAND bash ${TEST_DIR}/completion_test.sh ${PROJECT_SOURCE_DIR}/dist/quellport.bash-completion)
