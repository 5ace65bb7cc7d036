# The sound chip's tests: tables, envelope, filter and LFO, channels, the DSP
# and the mixer, and the register map with its timers and interrupts.
korvo_add_test(korvo_aica_tests
  SOURCES tables_test.cpp envelope_test.cpp channel_test.cpp channel_stepping_test.cpp mixer_test.cpp aica_test.cpp
    golden_test.cpp
  LIBS korvo_aica)
# The probe reads its setting once per process: a suite of its own.
korvo_add_test(korvo_aica_probe_tests SOURCES probe_test.cpp LIBS korvo_aica)

include(${CMAKE_CURRENT_SOURCE_DIR}/sound_program_tests.cmake)
