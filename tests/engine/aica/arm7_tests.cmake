# The ARM7 sound processor's tests.
korvo_add_test(korvo_arm7_tests
  SOURCES arm7_core_test.cpp
  LIBS korvo_aica_arm7)
