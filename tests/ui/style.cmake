# The style part: the RCSS reader, selectors, values and the cascade.
korvo_add_test(ui_style_test
  SOURCES style_support.cpp style_parser_test.cpp style_selector_test.cpp style_value_test.cpp
          style_cascade_test.cpp
  LIBS korvo_ui)
