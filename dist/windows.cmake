# The Windows packages, made by `cpack` in the cross build: a zip to unpack
# anywhere, and a 64-bit NSIS installer that installs into Program Files,
# adds a Start-menu folder and an uninstaller, and runs silently with /S.
#
#   Orvalis\bin\orvalis.exe           the window
#   Orvalis\bin\orvalis-convert.exe   the batch front end
#   Orvalis\README.txt                what it does and how to start it
#   Orvalis\Uninstall.exe             (installer only)
#
# The installer also offers the window under "Open with" for .dxf drawings,
# for the user who installs, and the uninstaller takes that away again.
foreach(program orvalis_win32 orvalis-convert)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows-readme.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME orvalis-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvalis)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Orvalis)
set(CPACK_STRIP_FILES ON)

set(CPACK_NSIS_PACKAGE_NAME Orvalis)
set(CPACK_NSIS_DISPLAY_NAME "Orvalis ${PROJECT_VERSION}")
# makensis makes a 32-bit installer unless told otherwise, and a 64-bit
# Windows without its 32-bit part (as Wine here) cannot run one.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# The Start-menu folder: the window, and the uninstaller, which the
# installer adds there itself.
set(CPACK_PACKAGE_EXECUTABLES orvalis Orvalis)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The program's icon for the installer, the uninstaller and the list of
# installed programs.
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/win32/orvalis.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/win32/orvalis.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\orvalis.exe")

# "Open with" for .dxf drawings, registered for the user who installs, in
# HKCU (which needs no administrator rights): the program under
# Applications with the command that opens a drawing, and its name in the
# drawings' Open-with list. Another program's hold on .dxf stays: the
# uninstaller removes only what is Orvalis's, and the keys it made only when
# nothing else is in them. (Backslashes are doubled twice: once for CMake,
# once for CPack's own configuring.)
set(classes "Software\\\\Classes")
set(application "${classes}\\\\Applications\\\\orvalis.exe")
set(open_with "${classes}\\\\.dxf\\\\OpenWithList")
set(program "$INSTDIR\\\\bin\\\\orvalis.exe")
# Tells Explorer that the file types changed (SHCNE_ASSOCCHANGED).
set(associations_changed "System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr HKCU '${application}' 'FriendlyAppName' 'Orvalis'
  WriteRegStr HKCU '${application}\\\\SupportedTypes' '.dxf' ''
  WriteRegStr HKCU '${application}\\\\DefaultIcon' '' '${program},0'
  WriteRegStr HKCU '${application}\\\\shell\\\\open\\\\command' '' '\\\"${program}\\\" \\\"%1\\\"'
  WriteRegStr HKCU '${open_with}\\\\orvalis.exe' '' ''
  ${associations_changed}")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey HKCU '${application}'
  DeleteRegKey HKCU '${open_with}\\\\orvalis.exe'
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU '${open_with}'
  DeleteRegKey /ifnosubkeys /ifnovalues HKCU '${classes}\\\\.dxf'
  ${associations_changed}")
