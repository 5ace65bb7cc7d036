# A sound driver of ours for the ARM7 (arm-none-eabi-as, ARMv4), loaded by an
# SH-4 program of ours; the resulting WAV is measured with Python's wave module.
find_program(KORVO_ARM_AS arm-none-eabi-as)
find_program(KORVO_ARM_LD arm-none-eabi-ld)
find_program(KORVO_ARM_OBJCOPY arm-none-eabi-objcopy)
set(sound_driver_bin "")
if(KORVO_ARM_AS AND KORVO_ARM_LD AND KORVO_ARM_OBJCOPY)
  set(driver_dir ${CMAKE_CURRENT_BINARY_DIR}/sound_driver)
  set(sound_driver_bin ${driver_dir}/sound_driver.bin)
  add_custom_command(OUTPUT ${sound_driver_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${driver_dir}
    COMMAND ${KORVO_ARM_AS} -march=armv4 -o ${driver_dir}/sound_driver.o ${CMAKE_CURRENT_SOURCE_DIR}/guest/sound_driver.s
    COMMAND ${KORVO_ARM_LD} -Ttext=0 -o ${driver_dir}/sound_driver.elf ${driver_dir}/sound_driver.o
    COMMAND ${KORVO_ARM_OBJCOPY} -O binary ${driver_dir}/sound_driver.elf ${sound_driver_bin}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/guest/sound_driver.s
    COMMENT "Assembling the ARM7 sound driver" VERBATIM)
  add_custom_target(sound_driver DEPENDS ${sound_driver_bin})
else()
  add_custom_target(sound_driver)
endif()
include(${PROJECT_SOURCE_DIR}/cmake/KorvoGuest.cmake)
korvo_add_guest_binary(sound_loader_guest SOURCES guest/sound_loader.s ADDRESS 0x8C010000)
korvo_add_test(korvo_aica_program_tests
  SOURCES sound_program_test.cpp
  LIBS korvo_aica korvo_host_audio)
add_dependencies(korvo_aica_program_tests sound_driver sound_loader_guest)
target_compile_definitions(korvo_aica_program_tests PRIVATE
  KORVO_SOUND_DRIVER="${sound_driver_bin}"
  KORVO_SOUND_LOADER="${sound_loader_guest_BIN}"
  KORVO_WAV_MEASURE="${CMAKE_CURRENT_SOURCE_DIR}/wav_measure.py")
# The benchmarks run the driver too.
set_property(GLOBAL PROPERTY KORVO_SOUND_DRIVER_BIN "${sound_driver_bin}")
