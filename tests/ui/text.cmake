# Fonts and text: faces, shaping (checked against HarfBuzz's hb-shape),
# line breaks, glyph atlases and the reviewed picture. The built font files
# are the frontend's own (cmake/KorvoFrontendAssets.cmake).
find_program(KORVO_HB_SHAPE hb-shape REQUIRED)
find_program(KORVO_FC_QUERY fc-query REQUIRED)
korvo_add_test(ui_text_test
  SOURCES text_font_files_test.cpp text_shaper_test.cpp text_line_break_test.cpp text_font_engine_test.cpp
          text_atlas_test.cpp text_picture_test.cpp
  LIBS korvo_ui korvo_png)
korvo_frontend_assets_for(ui_text_test)
target_compile_definitions(ui_text_test PRIVATE
  KORVO_FONT_DIR="${KORVO_FONT_DIR}"
  KORVO_HB_SHAPE="${KORVO_HB_SHAPE}"
  KORVO_FC_QUERY="${KORVO_FC_QUERY}"
  KORVO_SYSTEM_PYTHON="${KORVO_SYSTEM_PYTHON}"
  KORVO_TEXT_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/text"
  KORVO_MANY_GLYPHS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/data/text/make_many_glyphs_font.py")

# Where the built prompt font puts its key caps against the footers' hint text.
add_test(NAME ui_prompt_font_placement
  COMMAND ${KORVO_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/prompt_font_placement_test.py
          ${KORVO_FONT_DIR}/promptfont.ttf ${KORVO_FONT_DIR}/Inter-Regular.ttf ${PROJECT_SOURCE_DIR}/assets/frontend)
