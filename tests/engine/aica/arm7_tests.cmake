# The ARM7 sound processor's tests. The qemu suites compare our core with
# qemu-arm on code assembled by arm-none-eabi-as; they skip without the tools.
find_program(KORVO_ARM_AS arm-none-eabi-as)
find_program(KORVO_ARM_LD arm-none-eabi-ld)
find_program(KORVO_ARM_OBJCOPY arm-none-eabi-objcopy)
find_program(KORVO_QEMU_ARM qemu-arm)

korvo_add_test(korvo_arm7_tests
  SOURCES
    arm7_core_test.cpp
    arm7_step_test.cpp
    arm7_transfer_test.cpp
    arm7_oracle.cpp
    arm7_qemu_test.cpp
  LIBS korvo_aica_arm7)
target_compile_definitions(korvo_arm7_tests PRIVATE
  KORVO_TEST_ARM_AS="$<$<BOOL:${KORVO_ARM_AS}>:${KORVO_ARM_AS}>"
  KORVO_TEST_ARM_LD="$<$<BOOL:${KORVO_ARM_LD}>:${KORVO_ARM_LD}>"
  KORVO_TEST_ARM_OBJCOPY="$<$<BOOL:${KORVO_ARM_OBJCOPY}>:${KORVO_ARM_OBJCOPY}>"
  KORVO_TEST_QEMU_ARM="$<$<BOOL:${KORVO_QEMU_ARM}>:${KORVO_QEMU_ARM}>")

# The trace switch is read once per process: its test runs alone.
korvo_add_test(korvo_arm7_watch_tests
  SOURCES arm7_watch_test.cpp
  LIBS korvo_aica_arm7)

# The ARM7's libFuzzer target (KORVO_FUZZ is declared with the disc tests).
if(KORVO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(fuzz)
endif()
