# The SDL backends: the PNG loader, the input conversions, the system
# interface on SDL's offscreen video driver and the render interface on
# SDL's software renderer, checked against the overlay's rasteriser.
korvo_add_test(ui_sdl_test
  SOURCES sdl_img_load_test.cpp sdl_input_test.cpp sdl_system_test.cpp sdl_render_test.cpp
          sdl_render_bad_input_test.cpp
  LIBS korvo_ui_sdl korvo_soft_renderer korvo_png)

# The cursors need a video driver that makes them: X11 on the Xvfb fixture
# of the platform tests, when it is there.
if(TARGET window_input_test)
  add_executable(ui_sdl_cursor_window_test sdl_cursor_window_test.cpp ${PROJECT_SOURCE_DIR}/tests/platform/driver_leaks.cpp)
  target_link_libraries(ui_sdl_cursor_window_test PRIVATE korvo_ui_sdl GTest::gtest GTest::gtest_main)
  target_include_directories(ui_sdl_cursor_window_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  korvo_xvfb_tests(ui_sdl_cursor_window_test)
endif()
