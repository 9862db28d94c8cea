# The wizard on Windows: Qt's libraries (built by scripts/windows/qt.sh into
# the prefix, with the C++ runtime inside them), the Windows platform and
# style plugins, Qt's Chinese texts, and a qt.conf that makes Qt look for
# them beside the program wherever it is installed.
install(TARGETS kestrum-mover RUNTIME DESTINATION .)
foreach(module Core Gui Widgets Network)
  install(FILES ${KESTRUM_WIN_PREFIX}/bin/Qt6${module}.dll DESTINATION .)
endforeach()
install(FILES ${KESTRUM_WIN_PREFIX}/plugins/platforms/qwindows.dll DESTINATION plugins/platforms)
# The online-status pictures are GIF.
install(FILES ${KESTRUM_WIN_PREFIX}/plugins/imageformats/qgif.dll DESTINATION plugins/imageformats)
if(EXISTS ${KESTRUM_WIN_PREFIX}/plugins/styles/qwindowsvistastyle.dll)
  install(FILES ${KESTRUM_WIN_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION plugins/styles)
endif()
install(FILES ${KESTRUM_WIN_PREFIX}/translations/qtbase_zh_CN.qm ${KESTRUM_WIN_PREFIX}/translations/qt_zh_CN.qm
  DESTINATION translations)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = plugins\nTranslations = translations\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION .)
