# The frontend's folder that programs showing the UI find beside them:
# ${CMAKE_BINARY_DIR}/frontend with the pages and sheets of assets/frontend,
# the launcher's art.png and, in fonts/, Inter as TrueType and the prompt
# font, all made at build time (the fonts from Debian's fonts-inter) by the
# scripts in tools/.
#
# Targets that show the UI call korvo_frontend_assets_for(<target>).

# Debian's fontTools belongs to the system interpreter, not to whichever
# python3 comes first on PATH.
find_program(KORVO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KORVO_SYSTEM_PYTHON)
  find_program(KORVO_SYSTEM_PYTHON python3 REQUIRED)
endif()

execute_process(COMMAND ${KORVO_SYSTEM_PYTHON} -c "import fontTools" RESULT_VARIABLE fonttools_missing
                OUTPUT_QUIET ERROR_QUIET)
if(fonttools_missing)
  message(FATAL_ERROR "${KORVO_SYSTEM_PYTHON} has no fontTools: install python3-fonttools (tools/setup.sh)")
endif()
execute_process(COMMAND ${KORVO_SYSTEM_PYTHON} -c "import numpy, PIL" RESULT_VARIABLE pillow_missing
                OUTPUT_QUIET ERROR_QUIET)
if(pillow_missing)
  message(FATAL_ERROR "${KORVO_SYSTEM_PYTHON} has no Pillow or numpy: install python3-pil and python3-numpy (tools/setup.sh)")
endif()

set(KORVO_FRONTEND_DIR ${CMAKE_BINARY_DIR}/frontend)
set(KORVO_FONT_DIR ${KORVO_FRONTEND_DIR}/fonts)
set(inter_outputs ${KORVO_FONT_DIR}/Inter-Regular.ttf ${KORVO_FONT_DIR}/Inter-SemiBold.ttf
                  ${KORVO_FONT_DIR}/Inter-Bold.ttf ${KORVO_FONT_DIR}/Inter-LICENSE.txt)
set(inter_sources /usr/share/fonts/opentype/inter/Inter-Regular.otf
                  /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
                  /usr/share/fonts/opentype/inter/Inter-Bold.otf)
foreach(source ${inter_sources})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: install fonts-inter (tools/setup.sh)")
  endif()
endforeach()
add_custom_command(
  OUTPUT ${inter_outputs}
  COMMAND ${KORVO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_inter_ttf.py ${KORVO_FONT_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_inter_ttf.py ${inter_sources}
  COMMENT "Converting Inter to TrueType"
  VERBATIM)
add_custom_command(
  OUTPUT ${KORVO_FONT_DIR}/promptfont.ttf
  COMMAND ${KORVO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_promptfont.py ${KORVO_FONT_DIR}/promptfont.ttf
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_promptfont.py /usr/share/fonts/opentype/inter/Inter-Regular.otf
  COMMENT "Drawing the prompt font"
  VERBATIM)

# The launcher page's key art, drawn by a script of ours.
add_custom_command(
  OUTPUT ${KORVO_FRONTEND_DIR}/art.png
  COMMAND ${KORVO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_launcher_art.py ${KORVO_FRONTEND_DIR}/art.png
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_launcher_art.py
  COMMENT "Drawing the launcher's art"
  VERBATIM)

# The pages and sheets, copied as they change.
file(GLOB_RECURSE frontend_asset_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/assets/frontend
     ${PROJECT_SOURCE_DIR}/assets/frontend/*)
set(frontend_asset_outputs)
foreach(asset ${frontend_asset_sources})
  add_custom_command(
    OUTPUT ${KORVO_FRONTEND_DIR}/${asset}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/frontend/${asset} ${KORVO_FRONTEND_DIR}/${asset}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/frontend/${asset}
    VERBATIM)
  list(APPEND frontend_asset_outputs ${KORVO_FRONTEND_DIR}/${asset})
endforeach()

add_custom_target(korvo_frontend_assets
  DEPENDS ${inter_outputs} ${KORVO_FONT_DIR}/promptfont.ttf ${KORVO_FRONTEND_DIR}/art.png ${frontend_asset_outputs})

function(korvo_frontend_assets_for target)
  add_dependencies(${target} korvo_frontend_assets)
endfunction()
