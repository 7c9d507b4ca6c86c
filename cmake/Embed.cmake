# Build-time embedding: qv_brotli() compresses a file, qv_embed() turns files into
# a C++ source with a lookup by name (see src/lib/resources.h).
# The tool runs on the build machine, also when the program is cross-built.
if(CMAKE_CROSSCOMPILING)
  find_program(QV_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(QV_EMBED "${CMAKE_BINARY_DIR}/host/qv_embed")
  add_custom_command(
    OUTPUT "${QV_EMBED}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND "${QV_HOST_CXX}" -std=c++20 -O2 -o "${QV_EMBED}" "${CMAKE_SOURCE_DIR}/tools/embed.cpp"
    DEPENDS "${CMAKE_SOURCE_DIR}/tools/embed.cpp"
    COMMENT "Building qv_embed for the build machine"
    VERBATIM)
  add_custom_target(qv_embed DEPENDS "${QV_EMBED}")
  set(QV_EMBED_DEPENDS qv_embed "${QV_EMBED}")
else()
  add_executable(qv_embed "${CMAKE_SOURCE_DIR}/tools/embed.cpp")
  set(QV_EMBED qv_embed)
  set(QV_EMBED_DEPENDS qv_embed)
endif()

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
    COMMAND ${QV_EMBED} "${ARG_OUTPUT}" "${ARG_NAMESPACE}" "${ARG_HEADER}" ${specs}
    DEPENDS ${QV_EMBED_DEPENDS} ${deps}
    COMMENT "Embedding resources"
    VERBATIM)
endfunction()
