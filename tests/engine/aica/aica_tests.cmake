# The sound generator's tests: tables, envelope, filter and LFO, channels,
# the DSP and the mixer.
korvo_add_test(korvo_aica_mixer_tests
  SOURCES tables_test.cpp envelope_test.cpp channel_test.cpp mixer_test.cpp
  LIBS korvo_aica)
