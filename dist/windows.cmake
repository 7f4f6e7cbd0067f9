# The Windows packages, made by `cpack` in the cross build: a zip to unpack
# anywhere, and a 64-bit NSIS installer that installs into Program Files,
# adds a Start-menu folder and an uninstaller, and runs silently with /S.
#
#   Orvalis\bin\orvalis-convert.exe   the batch front end
#   Orvalis\README.txt                what it does and how to start it
#   Orvalis\Uninstall.exe             (installer only)
if(TARGET orvalis-convert)
  install(TARGETS orvalis-convert RUNTIME DESTINATION bin)
endif()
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
# The Start-menu folder: the read-me (the window will take its place) and
# the uninstaller, which the installer adds there itself.
set(CPACK_NSIS_MENU_LINKS "README.txt" "Orvalis - read me")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
