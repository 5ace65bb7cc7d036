# The layout checked against headless Chromium: layout_dump prints the
# layer's boxes, tools/ui_layout_check turns each case into XHTML, runs
# Chromium once over all of them and compares the boxes within 1 px.
add_executable(layout_dump layout_dump.cpp)
target_link_libraries(layout_dump PRIVATE korvo_ui korvo_hud_editor_page)
korvo_frontend_assets_for(layout_dump)
target_compile_definitions(layout_dump PRIVATE KORVO_FONT_DIR="${KORVO_FONT_DIR}")

set(layout_cases ${CMAKE_CURRENT_SOURCE_DIR}/layout_cases)
file(GLOB_RECURSE layout_case_files CONFIGURE_DEPENDS ${layout_cases}/*.rml)
add_test(NAME ui_layout_cases_well_formed COMMAND ${XMLLINT} --noout ${layout_case_files})

add_test(NAME ui_layout_check_converter
  COMMAND ${KORVO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/ui_layout_check/rcss_to_css_test.py)

find_program(KORVO_CHROMIUM chromium)
if(KORVO_CHROMIUM)
  add_test(NAME ui_layout_chromium
    COMMAND ${KORVO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/ui_layout_check/check.py
            --dump $<TARGET_FILE:layout_dump> --chromium ${KORVO_CHROMIUM} --fonts ${KORVO_FONT_DIR}
            --cases ${layout_cases}/cases.txt
            --known ${PROJECT_SOURCE_DIR}/tools/ui_layout_check/known_differences.txt
            --work ${CMAKE_CURRENT_BINARY_DIR}/layout_check)
  set_tests_properties(ui_layout_chromium PROPERTIES LABELS chromium TIMEOUT 120)
else()
  message(STATUS "chromium not found: the layout check against it is not registered (tools/setup.sh installs it)")
endif()
