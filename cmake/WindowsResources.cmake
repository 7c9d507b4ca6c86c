# The executable's resource script, made from the program's identity and version.
enable_language(RC)
# Sets QV_WINDOWS_RC to the generated script.
set(QV_ICON_FILE "${CMAKE_SOURCE_DIR}/icons/icon.ico")
set(QV_MANIFEST_FILE "${CMAKE_SOURCE_DIR}/src/lib/windows/app.manifest")
set(QV_WINDOWS_RC "${CMAKE_BINARY_DIR}/generated/qorva-messenger.rc")
configure_file("${CMAKE_SOURCE_DIR}/src/lib/windows/qorva-messenger.rc.in" "${QV_WINDOWS_RC}" @ONLY)
set_source_files_properties("${QV_WINDOWS_RC}" PROPERTIES
  OBJECT_DEPENDS "${QV_ICON_FILE};${QV_MANIFEST_FILE}")
