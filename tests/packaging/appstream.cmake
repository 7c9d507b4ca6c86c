# The AppStream metadata as a software centre reads it: installed into an empty tree
# with the desktop entry and the icons, then checked with no issue allowed. No network:
# the screenshot's address is not fetched. It must also show this version's release,
# a content rating and a screenshot that is the one in packaging/screenshots.
#   cmake -DSOURCE=DIR -DBUILD=DIR -DTREE=DIR -DVERSION=X.Y.Z -DAPPSTREAMCLI=PATH -P appstream.cmake
file(REMOVE_RECURSE "${TREE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${TREE}/usr"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --no-net --strict --explain "${TREE}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree found issues (exit code ${result})")
endif()

file(GLOB metainfo "${TREE}/usr/share/metainfo/*.metainfo.xml")
file(READ "${metainfo}" xml)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT xml MATCHES "<release version=\"${version_pattern}\" date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\"")
  message(FATAL_ERROR "no dated release entry for ${VERSION}")
endif()
if(NOT xml MATCHES "<content_rating type=\"oars-1\\.1\">[ \n]*<content_attribute")
  message(FATAL_ERROR "no OARS content rating")
endif()
if(NOT xml MATCHES "<screenshot type=\"default\">.*<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">https://[^<]*/([^/<]+\\.png)</image>")
  message(FATAL_ERROR "no default screenshot at an https address")
endif()
set(width ${CMAKE_MATCH_1})
set(height ${CMAKE_MATCH_2})
set(png "${SOURCE}/packaging/screenshots/${CMAKE_MATCH_3}")
if(NOT EXISTS "${png}")
  message(FATAL_ERROR "the screenshot ${png} is not in the repository")
endif()
# The PNG header's width and height: 4 bytes each, big-endian, from byte 16.
file(READ "${png}" header OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${header}" 0 8 png_width)
string(SUBSTRING "${header}" 8 8 png_height)
math(EXPR png_width "0x${png_width}")
math(EXPR png_height "0x${png_height}")
if(NOT "${png_width}x${png_height}" STREQUAL "${width}x${height}")
  message(FATAL_ERROR "${png} is ${png_width}x${png_height}, the metadata says ${width}x${height}")
endif()
