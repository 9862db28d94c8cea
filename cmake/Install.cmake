# Installing as a Linux desktop program, and the two packages made from the
# same rules: a .deb for a system-wide install under /usr, and a portable
# archive (one folder that runs from wherever it is unpacked). Nothing the
# programs read at run time is looked up beside the build tree: the page
# pictures are resources, settings and backups live in the user's folders.
include(GNUInstallDirs)

set(KESTRUM_APP_ID com.kestrum.Mover)
set(KESTRUM_WEB_ADDRESS "https://kestrum.example.com" CACHE STRING
  "The product's web page: the metadata's home page, with the screenshots below /screenshots")
# The day of the release PROJECT_VERSION names; both change together.
set(KESTRUM_RELEASE_DATE 2026-12-12)
set(KESTRUM_DEMO_DIR ${CMAKE_INSTALL_DATADIR}/kestrum/demo)
set(KESTRUM_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# --version prints what the packages carry.
foreach(program kestrum-mover kestrum-cli)
  if(TARGET ${program})
    target_compile_definitions(${program} PRIVATE KESTRUM_VERSION="${PROJECT_VERSION}")
  endif()
endforeach()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallWindows.cmake)
  return()
endif()

foreach(program kestrum-mover kestrum-cli kestrum-photo-service)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The upgrader's replacement program, installed once src/upgrader builds the
# target. The wizard writes it out from its own resources when it restarts,
# so this copy is for administrators and tests; a helper nobody starts by
# hand belongs in libexec.
if(TARGET upgrader4)
  install(TARGETS upgrader4 RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kestrum)
endif()

if(TARGET kestrum-mover)
  install(FILES ${KESTRUM_PACKAGING_DIR}/${KESTRUM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  configure_file(${KESTRUM_PACKAGING_DIR}/${KESTRUM_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/packaging/${KESTRUM_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${KESTRUM_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon is drawn once as SVG; the PNG sizes are rendered from it.
  set(icon_svg ${KESTRUM_PACKAGING_DIR}/${KESTRUM_APP_ID}.svg)
  install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(KESTRUM_RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_pngs)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}/${KESTRUM_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}
      COMMAND ${KESTRUM_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kestrum_icons ALL DEPENDS ${icon_pngs})
endif()

if(TARGET kestrum-cli)
  set(man_page ${PROJECT_BINARY_DIR}/packaging/kestrum-cli.1)
  configure_file(${KESTRUM_PACKAGING_DIR}/kestrum-cli.1.in ${man_page} @ONLY)
  # Debian keeps manual pages compressed; -n keeps the package reproducible.
  add_custom_command(OUTPUT ${man_page}.gz
    COMMAND gzip -n -9 -f -k ${man_page}
    DEPENDS ${man_page} VERBATIM)
  add_custom_target(kestrum_man_page ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The stand-in service's demo: its accounts, the pictures it serves and a
# package that points at them (see demo/service/README.md). The layout stays
# as in the source tree, since the configuration names ../pictures.
if(TARGET kestrum-photo-service)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/
    DESTINATION ${KESTRUM_DEMO_DIR}
    PATTERN "*.cpp" EXCLUDE)
endif()

# No translation catalogues: the wizard's texts are Chinese in the code.

set(CPACK_PACKAGE_NAME kestrum-mover)
set(CPACK_PACKAGE_VENDOR Kestrum)
set(CPACK_PACKAGE_CONTACT "Kestrum <support@kestrum.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moves the pictures of Taobao item data packages into Kestrum albums")
set(CPACK_PACKAGE_DESCRIPTION
  "A wizard (kestrum-mover) and a command-line tool (kestrum-cli) that move the pictures of the item\n"
  "descriptions in a Taobao data package into the seller's Kestrum albums, rewrite the descriptions\n"
  "and export the package; with a stand-in photo service (kestrum-photo-service) for a local demo.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
# The portable archive: one folder named after the package, bin/ and share/ inside.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTRUM_WEB_ADDRESS})
# The shared libraries' packages come from dpkg-shlibdeps; these are read at
# run time: the media type tables, and the opener of links and pages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "media-types, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk, qt6-translations-l10n")

include(CPack)
