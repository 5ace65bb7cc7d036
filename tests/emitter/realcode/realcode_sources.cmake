# The third-party sources of the real-code program and how to compile them,
# shared by the SH-4 build and the host build. REALCODE_DEPS is the folder
# into which tools/setup.d/guest-sources.sh unpacked Debian's sources.

function(realcode_find_sources deps out_found)
  foreach(pkg lz4 xxhash zlib libzstd bzip2)
    file(GLOB dir LIST_DIRECTORIES true "${deps}/${pkg}-[0-9]*")
    list(FILTER dir EXCLUDE REGEX "\\.(dsc|tar\\..*)$")
    if(NOT dir)
      set(${out_found} FALSE PARENT_SCOPE)
      return()
    endif()
    list(GET dir 0 dir)
    string(TOUPPER "${pkg}" var)
    set(REALCODE_${var}_DIR "${dir}" PARENT_SCOPE)
  endforeach()
  set(${out_found} TRUE PARENT_SCOPE)
endfunction()

# Adds the library sources and their settings to an existing target.
function(realcode_add_library_sources target)
  set(lz4 "${REALCODE_LZ4_DIR}/lib")
  set(zstd "${REALCODE_LIBZSTD_DIR}/lib")
  set(zlib "${REALCODE_ZLIB_DIR}")
  set(bz "${REALCODE_BZIP2_DIR}")
  set(lz4_sources ${lz4}/lz4.c ${lz4}/lz4hc.c ${lz4}/lz4frame.c ${lz4}/xxhash.c)
  set(zlib_sources ${zlib}/adler32.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/inflate.c
      ${zlib}/inftrees.c ${zlib}/inffast.c ${zlib}/trees.c ${zlib}/zutil.c)
  file(GLOB zstd_sources ${zstd}/common/*.c ${zstd}/compress/*.c ${zstd}/decompress/*.c)
  set(bz_sources ${bz}/blocksort.c ${bz}/bzlib.c ${bz}/compress.c ${bz}/crctable.c
      ${bz}/decompress.c ${bz}/huffman.c ${bz}/randtable.c)
  set(xxh_sources "${REALCODE_XXHASH_DIR}/xxhash.c")

  target_sources(${target} PRIVATE ${lz4_sources} ${zlib_sources} ${zstd_sources} ${bz_sources}
                 ${xxh_sources})
  # lz4 carries its own older xxHash: keep its names apart from the real one.
  set_source_files_properties(${lz4}/lz4frame.c ${lz4}/xxhash.c TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_DEFINITIONS XXH_NAMESPACE=LZ4_)
  set_source_files_properties(${zstd_sources} TARGET_DIRECTORY ${target}
                              PROPERTIES INCLUDE_DIRECTORIES "${zstd};${zstd}/common")
  # The real xxHash first: lz4 finds its own copy beside its sources.
  target_include_directories(${target} PRIVATE "${REALCODE_XXHASH_DIR}" ${lz4} ${zlib} ${bz} ${zstd})
  target_compile_definitions(${target} PRIVATE
      Z_SOLO BZ_NO_STDIO ZSTD_DISABLE_ASM ZSTD_NO_TRACE ZSTD_TRACE=0
      ZSTD_LEGACY_SUPPORT=0 NDEBUG)
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(${target} PRIVATE -w)
endfunction()
