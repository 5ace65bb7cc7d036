# Layout, painting, scrolling and hit testing: boxes of the main formatting
# cases written out by hand, scroll offsets, hit tests, paint order and
# scissors through a recording render interface, the scrollbar, and bad input.
korvo_add_test(ui_layout_test
  SOURCES layout_block_test.cpp layout_inline_test.cpp layout_position_flex_test.cpp layout_scroll_hit_test.cpp layout_scrollbar_test.cpp layout_paint_test.cpp layout_bad_input_test.cpp
  LIBS korvo_ui)
korvo_frontend_assets_for(ui_layout_test)
target_compile_definitions(ui_layout_test PRIVATE KORVO_FONT_DIR="${KORVO_FONT_DIR}")
