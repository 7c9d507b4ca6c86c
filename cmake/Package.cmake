# The Debian package of what Install.cmake installs (cmake --build DIR --target package):
# under /usr, the program stripped, its library dependencies computed by dpkg-shlibdeps
# from the built program. The Spanish dictionary is data, so it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${QORVA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${QORVA_AUTHOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QORVA_PRODUCT_NAME} en el escritorio")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "${QORVA_PRODUCT_NAME} en una ventana propia: notificaciones del escritorio,\n"
  "mensajes sin leer en la bandeja, inicio con la sesión y avisos en la esquina\n"
  "de la pantalla.")
set(CPACK_PACKAGE_CONTACT "${QORVA_AUTHOR} <escritorio@mirtalo.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hunspell-es")
include(CPack)
