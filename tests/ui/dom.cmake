# The element tree, the RML parser, documents, events and the life cycle.
korvo_add_test(ui_dom_test
  SOURCES dom_parser_test.cpp dom_element_test.cpp dom_event_test.cpp dom_document_test.cpp
          dom_fixture_test.cpp dom_lifecycle_test.cpp
  LIBS korvo_ui)

# Every well-formed fixture page (all *.rml under data/ but those in a
# malformed/ folder) is well-formed XML.
find_program(XMLLINT xmllint REQUIRED)
add_test(NAME ui_dom_fixtures_well_formed
  COMMAND sh -c "find \"$1\" -name '*.rml' ! -path '*/malformed/*' -print0 | xargs -0 -r \"$2\" --noout"
          sh ${CMAKE_CURRENT_SOURCE_DIR}/data ${XMLLINT})
