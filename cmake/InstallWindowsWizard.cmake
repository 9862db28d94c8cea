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

# Plugins of a Qt built before its modules were linked -static import the
# mingw C++ runtime; Wine supplies none of it, nor does Windows. Shipped
# beside the program, where Windows looks for a plugin's DLLs.
set(kestrum_runtime_needed OFF)
foreach(plugin platforms/qwindows.dll imageformats/qgif.dll styles/qwindowsvistastyle.dll)
  if(EXISTS ${KESTRUM_WIN_PREFIX}/plugins/${plugin})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${KESTRUM_WIN_PREFIX}/plugins/${plugin} OUTPUT_VARIABLE imports)
    if(imports MATCHES "DLL Name: libstdc\\+\\+-6\\.dll")
      set(kestrum_runtime_needed ON)
    endif()
  endif()
endforeach()
if(kestrum_runtime_needed)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
      message(FATAL_ERROR "${dll}, which Qt's plugins need, is not in the mingw-w64 toolchain")
    endif()
    install(FILES ${path} DESTINATION .)
  endforeach()
endif()
