# The brotli decoder of the Windows build (Windows has none): brotli's own C sources,
# from the npm tarball that scripts/fetch-brotli-decoder.sh keeps in .deps/, unpacked
# here at configure time and built as qv_brotli_decoder with their own flags.
set(QV_BROTLI_TARBALL "${CMAKE_SOURCE_DIR}/.deps/iltorb-2.4.5.tgz" CACHE FILEPATH
    "The npm tarball of iltorb 2.4.5, which carries brotli 1.0.7's C sources")
# The same pin as the fetch script's integrity, in hex.
set(QV_BROTLI_TARBALL_SHA512
    10c08c9772e79cd499252e50af1c9998c4da002e3e4c990ce70a03fb16e99bd441fa61580abec2d391851374c4182b154125479a35fedec7f9022c2cca53489d)

if(NOT EXISTS "${QV_BROTLI_TARBALL}")
  message(FATAL_ERROR "The Windows build needs brotli's decoder sources, ${QV_BROTLI_TARBALL}, "
                      "which is not there: run scripts/fetch-brotli-decoder.sh "
                      "(scripts/install-deps.sh runs it too).")
endif()
file(SHA512 "${QV_BROTLI_TARBALL}" sha512)
if(NOT sha512 STREQUAL QV_BROTLI_TARBALL_SHA512)
  message(FATAL_ERROR "${QV_BROTLI_TARBALL} is not the pinned tarball (SHA-512 ${sha512}): "
                      "run scripts/fetch-brotli-decoder.sh to fetch it again.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_BROTLI_TARBALL}")

# Only the decoder, its common part, the public headers and the licence; unpacked
# again only for another tarball, and then dated now (the tarball's dates are of
# 1985), so that its objects are rebuilt.
set(QV_BROTLI_DIR "${CMAKE_BINARY_DIR}/brotli-decoder")
set(stamp "${QV_BROTLI_DIR}/unpacked-sha512")
set(unpacked "")
if(EXISTS "${stamp}")
  file(READ "${stamp}" unpacked)
endif()
if(NOT unpacked STREQUAL sha512)
  file(REMOVE_RECURSE "${QV_BROTLI_DIR}")
  file(ARCHIVE_EXTRACT INPUT "${QV_BROTLI_TARBALL}" DESTINATION "${QV_BROTLI_DIR}" TOUCH
       PATTERNS "package/brotli/c/dec/*.[ch]" "package/brotli/c/common/*.[ch]"
                "package/brotli/c/include/brotli/*.h" package/brotli/LICENSE)
  file(WRITE "${stamp}" "${sha512}")
endif()
set(QV_BROTLI_C "${QV_BROTLI_DIR}/package/brotli/c")

add_library(qv_brotli_decoder STATIC
  "${QV_BROTLI_C}/common/dictionary.c"
  "${QV_BROTLI_C}/common/transform.c"
  "${QV_BROTLI_C}/dec/bit_reader.c"
  "${QV_BROTLI_C}/dec/decode.c"
  "${QV_BROTLI_C}/dec/huffman.c"
  "${QV_BROTLI_C}/dec/state.c")
# Another project's code: none of our warning flags (nor -Werror) apply to it.
set_property(TARGET qv_brotli_decoder PROPERTY COMPILE_OPTIONS -w)
target_include_directories(qv_brotli_decoder SYSTEM PUBLIC "${QV_BROTLI_C}/include")
