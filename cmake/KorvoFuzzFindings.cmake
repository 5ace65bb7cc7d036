# cmake -DFINDINGS=<folder> -DPREFIX=<name-> -P KorvoFuzzFindings.cmake
# Fails when the folder holds inputs a fuzz run left under that prefix: the
# check after a run that goes on past crashes.
file(GLOB found "${FINDINGS}/${PREFIX}*")
if(found)
  list(LENGTH found count)
  message(FATAL_ERROR "${count} finding(s) in ${FINDINGS} (${PREFIX}*)")
endif()
