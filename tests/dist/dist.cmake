# What an installed quellport brings to the desktop: the files pass their
# validators, and the Debian package holds them with computed dependencies.
if(TARGET quellport AND NOT QUELLPORT_SANITIZE)
    add_test(NAME dist_desktop_entry_valid
             COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/dist/quellport.desktop)
    add_test(NAME dist_metainfo_valid
             COMMAND appstreamcli validate --no-net ${PROJECT_BINARY_DIR}/dist/io.github.quellport.metainfo.xml)
    foreach(page quellport quellport-sim)
        add_test(NAME dist_man_page_renders_${page}
                 COMMAND sh -c "man --warnings -l -Tutf8 \"$1\" 2>&1 >/dev/null | grep . && exit 1 || exit 0"
                         sh ${PROJECT_BINARY_DIR}/dist/${page}.1)
    endforeach()
    add_test(NAME dist_debian_package
             COMMAND bash ${TEST_DIR}/package_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(dist_debian_package PROPERTIES RUN_SERIAL ON TIMEOUT 600)
endif()
