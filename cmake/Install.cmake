# Installation: the program, its desktop entry (named after the identifier, so
# notifications find it), the icons in the hicolor theme and AppStream metadata.
include(GNUInstallDirs)

set(QV_ID com.mirtalo.messenger)
install(TARGETS qorva-messenger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${QV_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${QV_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Only sizes the hicolor theme has a folder for (it has none for 20 or 40); the
# scalable logo serves the others.
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  install(FILES icons/sizes/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QV_ID}.png)
endforeach()
install(FILES icons/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps
        RENAME ${QV_ID}.png)
install(FILES icons/src/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QV_ID}.svg)
