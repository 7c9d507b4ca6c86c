# Build-time embedding: qv_brotli() compresses a file, qv_embed() turns files into
# a C++ source with a lookup by name (see src/lib/resources.h).
add_executable(qv_embed "${CMAKE_SOURCE_DIR}/tools/embed.cpp")

find_program(BROTLI_EXECUTABLE brotli REQUIRED)

function(qv_brotli input output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${BROTLI_EXECUTABLE}" --best --force --output=${output} ${input}
    DEPENDS "${input}"
    COMMENT "Compressing ${input}"
    VERBATIM)
endfunction()

# qv_embed(OUTPUT out.cpp NAMESPACE ns HEADER h ENTRIES name1 path1 name2 path2 ...)
function(qv_embed)
  cmake_parse_arguments(ARG "" "OUTPUT;NAMESPACE;HEADER" "ENTRIES" ${ARGN})
  set(specs)
  set(deps)
  list(LENGTH ARG_ENTRIES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_ENTRIES ${i} name)
    list(GET ARG_ENTRIES ${j} path)
    list(APPEND specs "${name}=${path}")
    list(APPEND deps "${path}")
  endforeach()
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND qv_embed "${ARG_OUTPUT}" "${ARG_NAMESPACE}" "${ARG_HEADER}" ${specs}
    DEPENDS qv_embed ${deps}
    COMMENT "Embedding resources"
    VERBATIM)
endfunction()
