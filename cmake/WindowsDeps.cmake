# Libraries for the Windows build that Debian ships only as sources or headers
# for the build machine. The headers are copied so that the build machine's
# /usr/include never reaches the Windows compiler.
set(QV_WIN_DEPS "${CMAKE_BINARY_DIR}/windows-deps")

find_path(QV_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY "${QV_NLOHMANN_DIR}/nlohmann" DESTINATION "${QV_WIN_DEPS}/include")
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${QV_WIN_DEPS}/include")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
