# The assets that ship with the application, copied into the data folder's
# "assets" at build time from the pinned npm packages (fonts, Lucide icons) and
# from this folder (the wordmark). Nothing binary is kept in the repository.

set(QUORVEL_ASSETS_DIR "${PROJECT_BINARY_DIR}/data/assets")
set(_npm "${PROJECT_SOURCE_DIR}/js/node_modules")
set(_plex "${_npm}/@ibm/plex")
set(_atkinson "${_npm}/@fontsource/atkinson-hyperlegible")

# source | destination (relative to the assets folder)
set(_asset_pairs
  "${_plex}/IBM-Plex-Sans/fonts/complete/woff/IBMPlexSans-Regular.woff|fonts/ibm_plex/IBMPlexSans-Regular.woff"
  "${_plex}/IBM-Plex-Sans/fonts/complete/woff/IBMPlexSans-Italic.woff|fonts/ibm_plex/IBMPlexSans-Italic.woff"
  "${_plex}/IBM-Plex-Sans/fonts/complete/woff/IBMPlexSans-Medium.woff|fonts/ibm_plex/IBMPlexSans-Medium.woff"
  "${_plex}/IBM-Plex-Sans/fonts/complete/woff/IBMPlexSans-SemiBold.woff|fonts/ibm_plex/IBMPlexSans-SemiBold.woff"
  "${_plex}/IBM-Plex-Serif/fonts/complete/woff/IBMPlexSerif-Regular.woff|fonts/ibm_plex/IBMPlexSerif-Regular.woff"
  "${_plex}/IBM-Plex-Serif/fonts/complete/woff/IBMPlexSerif-Italic.woff|fonts/ibm_plex/IBMPlexSerif-Italic.woff"
  "${_plex}/IBM-Plex-Serif/fonts/complete/woff/IBMPlexSerif-SemiBold.woff|fonts/ibm_plex/IBMPlexSerif-SemiBold.woff"
  "${_plex}/IBM-Plex-Mono/fonts/complete/woff/IBMPlexMono-Regular.woff|fonts/ibm_plex/IBMPlexMono-Regular.woff"
  "${_plex}/IBM-Plex-Mono/fonts/complete/woff/IBMPlexMono-Medium.woff|fonts/ibm_plex/IBMPlexMono-Medium.woff"
  "${_plex}/IBM-Plex-Mono/fonts/complete/woff/IBMPlexMono-SemiBold.woff|fonts/ibm_plex/IBMPlexMono-SemiBold.woff"
  "${_plex}/LICENSE.txt|fonts/ibm_plex/OFL.txt"
  "${_atkinson}/files/atkinson-hyperlegible-latin-400-normal.woff|fonts/atkinson_hyperlegible/AtkinsonHyperlegible-Regular.woff"
  "${_atkinson}/files/atkinson-hyperlegible-latin-400-italic.woff|fonts/atkinson_hyperlegible/AtkinsonHyperlegible-Italic.woff"
  "${_atkinson}/files/atkinson-hyperlegible-latin-700-normal.woff|fonts/atkinson_hyperlegible/AtkinsonHyperlegible-Bold.woff"
  "${_atkinson}/LICENSE|fonts/atkinson_hyperlegible/OFL.txt"
  "${CMAKE_CURRENT_SOURCE_DIR}/assets/logo/quorvel-wordmark-on-light.svg|logo/quorvel-wordmark-on-light.svg")

# The Lucide icons named in icons.h (one X(identifier, "name", code point) a line).
# (Read whole: a line's trailing backslash would escape CMake's list separator.)
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/icons.h" _icons_header)
string(REGEX MATCHALL "  X\\([A-Za-z0-9]+, \"[a-z0-9-]+\"" _icon_lines "${_icons_header}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/icons.h")
foreach(_line IN LISTS _icon_lines)
  string(REGEX REPLACE "^  X\\([A-Za-z0-9]+, \"([a-z0-9-]+)\"$" "\\1" _icon "${_line}")
  list(APPEND _asset_pairs "${_npm}/lucide-static/icons/${_icon}.svg|icons/${_icon}.svg")
endforeach()

set(_asset_outputs "")
foreach(_pair IN LISTS _asset_pairs)
  string(REPLACE "|" ";" _parts "${_pair}")
  list(GET _parts 0 _from)
  list(GET _parts 1 _to)
  set(_out "${QUORVEL_ASSETS_DIR}/${_to}")
  add_custom_command(OUTPUT "${_out}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_from}" "${_out}"
    DEPENDS "${_from}"
    COMMENT "Asset ${_to}" VERBATIM)
  list(APPEND _asset_outputs "${_out}")
endforeach()

add_custom_target(quorvel_assets ALL DEPENDS ${_asset_outputs})
add_dependencies(quorvel_views quorvel_assets)
target_compile_definitions(views_tests PRIVATE
  QUORVEL_TEST_ASSETS_DIR="${QUORVEL_ASSETS_DIR}"
  QUORVEL_TEST_SCREENS_DIR="${PROJECT_BINARY_DIR}/screens")
