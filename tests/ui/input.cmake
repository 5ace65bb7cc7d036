# Input: the context's mouse and key entry points, hover, focus, :active,
# clicks, the wheel, the scrollbar, the select's drop-down and the default
# actions, and bad or flooding input.
korvo_add_test(ui_input_test
  SOURCES input_pointer_test.cpp input_keyboard_test.cpp input_bad_input_test.cpp input_mutation_test.cpp
          input_active_test.cpp input_scrollbar_test.cpp input_select_test.cpp
  LIBS korvo_ui)
korvo_frontend_assets_for(ui_input_test)
target_compile_definitions(ui_input_test PRIVATE KORVO_FONT_DIR="${KORVO_FONT_DIR}")
