# The element tree, the RML parser, documents, events and the life cycle.
korvo_add_test(ui_dom_test
  SOURCES dom_parser_test.cpp
  LIBS korvo_ui)
