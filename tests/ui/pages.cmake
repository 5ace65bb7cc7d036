# The frontend's pages on the layer: the HUD editor's built-in document and
# the launcher's document with its sheets.
set(pages_assets ${PROJECT_SOURCE_DIR}/assets/frontend)
korvo_add_test(ui_pages_test
  SOURCES pages_harness.cpp pages_hud_editor_test.cpp pages_launcher_test.cpp
  LIBS korvo_ui korvo_hud_editor_page)
target_compile_definitions(ui_pages_test PRIVATE KORVO_FRONTEND_ASSETS="${pages_assets}")

# Every shipped page stays well-formed XML.
find_program(XMLLINT xmllint REQUIRED)
file(GLOB pages_rml CONFIGURE_DEPENDS ${pages_assets}/*.rml)
add_test(NAME ui_pages_rml_well_formed COMMAND ${XMLLINT} --noout ${pages_rml})
