# The SDL backends: the PNG loader, the input conversions, the system
# interface on SDL's offscreen video driver.
korvo_add_test(ui_sdl_test
  SOURCES sdl_img_load_test.cpp sdl_input_test.cpp sdl_system_test.cpp
  LIBS korvo_ui_sdl korvo_png)
