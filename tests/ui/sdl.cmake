# The SDL backends: the PNG loader, the input conversions, the system
# interface on SDL's offscreen video driver and the render interface on
# SDL's software renderer, checked against the overlay's rasteriser.
korvo_add_test(ui_sdl_test
  SOURCES sdl_img_load_test.cpp sdl_input_test.cpp sdl_system_test.cpp sdl_render_test.cpp
          sdl_render_bad_input_test.cpp
  LIBS korvo_ui_sdl korvo_soft_renderer korvo_png)
