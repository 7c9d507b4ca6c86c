# The system web view's COM declarations (Windows builds only): qv_webview_abi, a tool
# of ours that runs on the build machine, reads the facts file and writes
# webview_abi.h (the interfaces, IIDs, enums and structs) and webview_abi_probe.h
# (every declaration by name, for the slot test) into the build tree. Targets get
# both through the interface library qv_webview_abi.
# The facts live beside the repository, in the project's shared folder; the slot test
# always reads them there.
set(QV_WEBVIEW_FACTS "${CMAKE_SOURCE_DIR}/../shared/webview2/abi-full.json")
if(NOT EXISTS "${QV_WEBVIEW_FACTS}")
  message(FATAL_ERROR "The Windows build needs the web view's interface facts at "
                      "${QV_WEBVIEW_FACTS} (the project's shared folder beside the repository)")
endif()
# A build folder configured before the declarations came from the whole header still
# names the first edition, which lacks the later interfaces: it moves on with the build.
if(QORVA_WEBVIEW_ABI STREQUAL "${CMAKE_SOURCE_DIR}/../shared/webview2/abi.json")
  unset(QORVA_WEBVIEW_ABI CACHE)
endif()
set(QORVA_WEBVIEW_ABI "${QV_WEBVIEW_FACTS}"
    CACHE FILEPATH "Facts of the system web view's COM interfaces the declarations are generated from")

if(CMAKE_CROSSCOMPILING)
  set(QV_WEBVIEW_ABI_TOOL "${CMAKE_BINARY_DIR}/host/qv_webview_abi")
  add_custom_command(
    OUTPUT "${QV_WEBVIEW_ABI_TOOL}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND "${QV_HOST_CXX}" -std=c++20 -O2 -isystem "${QV_WIN_DEPS}/include"
            -o "${QV_WEBVIEW_ABI_TOOL}" "${CMAKE_SOURCE_DIR}/tools/webview_abi.cpp"
    DEPENDS "${CMAKE_SOURCE_DIR}/tools/webview_abi.cpp"
    COMMENT "Building qv_webview_abi for the build machine"
    VERBATIM)
  add_custom_target(qv_webview_abi_tool DEPENDS "${QV_WEBVIEW_ABI_TOOL}")
  set(QV_WEBVIEW_ABI_TOOL_DEPENDS qv_webview_abi_tool "${QV_WEBVIEW_ABI_TOOL}")
else()
  add_executable(qv_webview_abi_tool "${CMAKE_SOURCE_DIR}/tools/webview_abi.cpp")
  target_link_libraries(qv_webview_abi_tool PRIVATE nlohmann_json::nlohmann_json)
  set(QV_WEBVIEW_ABI_TOOL qv_webview_abi_tool)
  set(QV_WEBVIEW_ABI_TOOL_DEPENDS qv_webview_abi_tool)
endif()

set(QV_WEBVIEW_ABI_DIR "${CMAKE_BINARY_DIR}/generated/webview")
add_custom_command(
  OUTPUT "${QV_WEBVIEW_ABI_DIR}/webview_abi.h" "${QV_WEBVIEW_ABI_DIR}/webview_abi_probe.h"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QV_WEBVIEW_ABI_DIR}"
  COMMAND ${QV_WEBVIEW_ABI_TOOL} "${QORVA_WEBVIEW_ABI}" "${QV_WEBVIEW_ABI_DIR}"
  DEPENDS ${QV_WEBVIEW_ABI_TOOL_DEPENDS} "${QORVA_WEBVIEW_ABI}"
  COMMENT "Generating the web view's COM declarations"
  VERBATIM)
add_custom_target(qv_webview_abi_headers
  DEPENDS "${QV_WEBVIEW_ABI_DIR}/webview_abi.h" "${QV_WEBVIEW_ABI_DIR}/webview_abi_probe.h")

add_library(qv_webview_abi INTERFACE)
target_include_directories(qv_webview_abi INTERFACE "${QV_WEBVIEW_ABI_DIR}")
# Followed in its place by every target that links it.
add_dependencies(qv_webview_abi qv_webview_abi_headers)
