# The repository's copy of the web view facts is the same file as their origin beside
# the repository, when that is there (a fresh clone may have none).
# cmake -DCOPY=... -DORIGINAL=... -P same_facts.cmake
if(NOT EXISTS "${ORIGINAL}")
  message("skipped: no ${ORIGINAL}")
  return()
endif()
file(SHA256 "${COPY}" copy_hash)
file(SHA256 "${ORIGINAL}" original_hash)
if(NOT copy_hash STREQUAL original_hash)
  message(FATAL_ERROR "${COPY} differs from ${ORIGINAL}: copy the facts again")
endif()
message("${COPY} is the same as ${ORIGINAL}")
