# image_text(<out> <image folder>): the text of every part of a translated
# image, for checks of what the emitter printed.
function(image_text out image)
  file(GLOB parts ${image}/part_*.cpp)
  set(text "")
  foreach(part ${parts})
    file(READ ${part} part_text)
    string(APPEND text "${part_text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
