# The Windows Runtime notification API's declarations (Windows builds only).
# Debian's mingw-w64 has neither their header nor any .idl file, so widl (package
# mingw-w64-tools) compiles our own src/shell/win32/notifications/toast_api.idl, with
# the small import files of its idl folder standing in for the system's, into
# toast_api.h in the build tree. Targets get it, and the runtime's import library,
# through the interface library qv_toast_api; notifications/toast_api_ids.cpp defines
# the IDs.
find_program(QV_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)

set(QV_TOAST_API_IDL "${CMAKE_SOURCE_DIR}/src/shell/win32/notifications/toast_api.idl")
set(QV_TOAST_API_IMPORTS "${CMAKE_SOURCE_DIR}/src/shell/win32/notifications/idl")
set(QV_TOAST_API_DIR "${CMAKE_BINARY_DIR}/generated/toast_api")
add_custom_command(
  OUTPUT "${QV_TOAST_API_DIR}/toast_api.h"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${QV_TOAST_API_DIR}"
  COMMAND "${QV_WIDL}" --winrt --ns_prefix --nostdinc -I "${QV_TOAST_API_IMPORTS}"
          -h -o "${QV_TOAST_API_DIR}/toast_api.h" "${QV_TOAST_API_IDL}"
  DEPENDS "${QV_TOAST_API_IDL}" "${QV_TOAST_API_IMPORTS}/inspectable.idl"
          "${QV_TOAST_API_IMPORTS}/eventtoken.idl"
  COMMENT "Compiling the toast notification API's declarations with widl"
  VERBATIM)
add_custom_target(qv_toast_api_header DEPENDS "${QV_TOAST_API_DIR}/toast_api.h")

add_library(qv_toast_api INTERFACE)
target_include_directories(qv_toast_api INTERFACE "${QV_TOAST_API_DIR}")
target_link_libraries(qv_toast_api INTERFACE runtimeobject)
# Followed in its place by every target that links it.
add_dependencies(qv_toast_api qv_toast_api_header)
