# How the game installs (cmake --install, and the Debian package from cpack):
#
#   P/lib/morvane/            the program folder: programs, kernel libraries, demo content
#   P/games/morvane           the command, a link to the game in the program folder
#   P/share/applications/     the desktop entry
#   P/share/icons/hicolor/    the icons, drawn by the build from the demo content
#   P/share/metainfo/         the AppStream metadata
#   P/share/man/man6/         the manual page
#
# The installed program folder has no Save/: without a writable Save/ beside it the game
# puts the player's files in the player's own folder, and the tree is only read.
set(TARNIX_APP_ID org.tarnixengine.Morvane)
set(TARNIX_INSTALL_FOLDER lib/morvane)
set(TARNIX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(TARNIX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TARNIX_PACKAGING_OUT})

install(DIRECTORY ${TARNIX_DIST}/ DESTINATION ${TARNIX_INSTALL_FOLDER} USE_SOURCE_PERMISSIONS
  # The player's files of the build's own runs are never shipped.
  PATTERN Save EXCLUDE
  PATTERN Screenshots EXCLUDE
  PATTERN Recordings EXCLUDE
  # The libraries are opened with dlopen, which needs no execute bit.
  PATTERN *.so PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The program folder is installed as a folder, not as targets, so `--strip` (and cpack's
# CPACK_STRIP_FILES) would pass its programs by: strip them here.
set(TARNIX_INSTALLED_BINARIES tarnix tarnix-replay Morvane
  libYaw.so libOrient.so libNudge.so libAVF.so libShadowData.so libOmbra.so libLerp.so)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(f ${TARNIX_INSTALLED_BINARIES})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TARNIX_INSTALL_FOLDER}/\${f}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip \${f}\")
      endif()
    endforeach()
  endif()")

# A relative link, so the tree can be moved (DESTDIR, a package); the game finds its
# folder from the file it runs, not from the link.
file(CREATE_LINK ../${TARNIX_INSTALL_FOLDER}/tarnix ${TARNIX_PACKAGING_OUT}/morvane SYMBOLIC)
install(FILES ${TARNIX_PACKAGING_OUT}/morvane DESTINATION games)

install(FILES ${TARNIX_PACKAGING}/${TARNIX_APP_ID}.desktop DESTINATION share/applications)
configure_file(${TARNIX_PACKAGING}/${TARNIX_APP_ID}.metainfo.xml.in
  ${TARNIX_PACKAGING_OUT}/${TARNIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TARNIX_PACKAGING_OUT}/${TARNIX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(s ${TARNIX_ICON_SIZES})
  install(FILES ${TARNIX_ICONS_DIR}/${s}x${s}.png DESTINATION share/icons/hicolor/${s}x${s}/apps
    RENAME ${TARNIX_APP_ID}.png)
endforeach()

# The manual page and the changelog compressed as Debian wants them, without a time
# stamp, so two builds make the same files.
configure_file(${TARNIX_PACKAGING}/morvane.6.in ${TARNIX_PACKAGING_OUT}/morvane.6 @ONLY)
configure_file(${TARNIX_PACKAGING}/changelog.in ${TARNIX_PACKAGING_OUT}/changelog @ONLY)
find_program(TARNIX_GZIP gzip REQUIRED)
foreach(f morvane.6 changelog)
  add_custom_command(
    OUTPUT ${TARNIX_PACKAGING_OUT}/${f}.gz
    COMMAND ${TARNIX_GZIP} -9nc ${TARNIX_PACKAGING_OUT}/${f} > ${TARNIX_PACKAGING_OUT}/${f}.gz
    DEPENDS ${TARNIX_PACKAGING_OUT}/${f}
    VERBATIM)
endforeach()
add_custom_target(tarnix_packaging ALL DEPENDS ${TARNIX_PACKAGING_OUT}/morvane.6.gz ${TARNIX_PACKAGING_OUT}/changelog.gz)
install(FILES ${TARNIX_PACKAGING_OUT}/morvane.6.gz DESTINATION share/man/man6)
install(FILES ${TARNIX_PACKAGING}/copyright ${TARNIX_PACKAGING_OUT}/changelog.gz DESTINATION share/doc/morvane)

# cpack -G DEB: the package for /usr, its library dependencies found by dpkg-shlibdeps.
# OpenGL, the font and Qt's display plugin are loaded at run time, so no linked library
# names them.
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TarnixEngine developers")
set(CPACK_PACKAGE_CONTACT "The TarnixEngine developers <morvane@tarnixengine.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first-person shooter in a cave temple")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libopenal-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is its first line; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Morvane is a small single-player first-person shooter: walk the caves by
torchlight, put the torches out or light them again, and face the guardians
of the temple hall with a shotgun and a Thompson, with bullet time for a dive.
.
The package holds the game, its settings dialogs and its demo level.")
include(CPack)
