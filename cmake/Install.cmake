# What `cmake --install` puts where.

install(TARGETS corvane-dock corvane-dock-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bitmap loader looks in this directory for the relative names it is given.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/images
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane-dock
  FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-dock.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-dock.desktop
  DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-dock.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
