# The portable Windows archive, kestrum-mover-<version>-win64.zip: one folder
# with the programs (the replacement program of upgrades among them), their
# licences, the user guide and the stand-in service's demo. The programs are
# linked statically, so no DLL comes along.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsManifest.cmake)
foreach(program kestrum-cli kestrum-photo-service upgrader4)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
if(TARGET kestrum-mover)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallWindowsWizard.cmake)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses)
# The libraries' own licences, as Debian's source packages state them
# (scripts/windows/deps.sh keeps them in the prefix).
if(EXISTS ${KESTRUM_WIN_PREFIX}/share/licenses)
  install(DIRECTORY ${KESTRUM_WIN_PREFIX}/share/licenses/ DESTINATION licenses
    PATTERN googletest EXCLUDE)  # only the tests link it
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION . RENAME 使用说明.md)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/ DESTINATION demo PATTERN "*.cpp" EXCLUDE)

set(CPACK_PACKAGE_NAME kestrum-mover)
set(CPACK_PACKAGE_VENDOR Kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME kestrum-mover-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# The programs are signed once stripped, when a maker's certificate is given.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SignWindowsFiles.cmake)
set(CPACK_KESTRUM_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/windows/sign.sh)
include(CPack)
