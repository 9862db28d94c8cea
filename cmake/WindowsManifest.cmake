# One application manifest per shipped Windows program, embedded as its
# resource 1 of type 24 (RT_MANIFEST): asInvoker, Windows 10 and 11,
# long-path awareness; a window program also gets common controls 6 and
# per-monitor DPI awareness.
function(kestrum_windows_manifest target)
  cmake_parse_arguments(arg "WINDOWED" "" "" ${ARGN})
  set(KESTRUM_MANIFEST_PROGRAM ${target})
  set(KESTRUM_MANIFEST_SETTINGS "")
  set(KESTRUM_MANIFEST_DEPENDENCIES "")
  if(arg_WINDOWED)
    set(KESTRUM_MANIFEST_SETTINGS "
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>")
    set(KESTRUM_MANIFEST_DEPENDENCIES "
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"
        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>
    </dependentAssembly>
  </dependency>")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/manifests)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${dir}/${target}.manifest @ONLY)
  set(resources "1 24 \"${dir}/${target}.manifest\"\n")
  if(NOT arg_WINDOWED)
    # The wizard's resource file has its own; the others get the release's
    # number, which the upgrade writes into the Apps list.
    string(REPLACE "." "," numbers "${PROJECT_VERSION},0")
    string(APPEND resources "#include <winver.h>
1 VERSIONINFO
FILEVERSION ${numbers}
PRODUCTVERSION ${numbers}
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"080404b0\"
    BEGIN
      VALUE \"CompanyName\", \"Kestrum\"
      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
      VALUE \"OriginalFilename\", \"${target}.exe\"
      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x0804, 1200
  END
END
")
  endif()
  file(CONFIGURE OUTPUT ${dir}/${target}-manifest.rc CONTENT "${resources}")
  target_sources(${target} PRIVATE ${dir}/${target}-manifest.rc)
  set_property(SOURCE ${dir}/${target}-manifest.rc TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
    ${dir}/${target}.manifest)
endfunction()

foreach(program kestrum-cli kestrum-photo-service upgrader4)
  if(TARGET ${program})
    kestrum_windows_manifest(${program})
  endif()
endforeach()
foreach(program kestrum-mover kestrum-mover-next)
  if(TARGET ${program})
    kestrum_windows_manifest(${program} WINDOWED)
  endif()
endforeach()
