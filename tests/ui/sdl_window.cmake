# A page in an SDL window on the Xvfb fixture's X server, driven by real
# input: xdotool moves the pointer, clicks, turns the wheel and types, the
# demo program writes what the page heard, and the X server's copy of the
# window shows what it drew.
if(TARGET window_input_test)
  add_executable(ui_window_demo sdl_window/ui_window_demo.cpp sdl_window/event_transcript.cpp
                                ${PROJECT_SOURCE_DIR}/tests/platform/driver_leaks.cpp)
  target_link_libraries(ui_window_demo PRIVATE korvo_ui_sdl korvo_overlay_ui_support)
  korvo_frontend_assets_for(ui_window_demo)

  find_package(X11 REQUIRED)
  add_executable(ui_window_input_test sdl_window/ui_window_input_test.cpp sdl_window/demo_process.cpp
                                      ${PROJECT_SOURCE_DIR}/tests/frontend/window/x_client.cpp)
  target_link_libraries(ui_window_input_test PRIVATE korvo_png X11::X11 GTest::gtest GTest::gtest_main)
  target_include_directories(ui_window_input_test PRIVATE ${CMAKE_SOURCE_DIR}/tests
                                                          ${PROJECT_SOURCE_DIR}/tests/frontend/window)
  target_compile_definitions(ui_window_input_test PRIVATE
                             KORVO_UI_WINDOW_DEMO="$<TARGET_FILE:ui_window_demo>"
                             KORVO_FRONTEND_PARENT="${CMAKE_BINARY_DIR}"
                             KORVO_UI_WINDOW_DATA="${CMAKE_CURRENT_SOURCE_DIR}/sdl_window"
                             KORVO_UI_WINDOW_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/data/sdl_window")
  add_dependencies(ui_window_input_test ui_window_demo)
  korvo_xvfb_tests(ui_window_input_test)
endif()
