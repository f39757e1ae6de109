# What `cmake --install` (and the Debian package, through it) puts where.

install(TARGETS corvane-dock corvane-dock-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bitmap loader looks in this directory for the relative names it is given.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/images
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane-dock
  FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-dock.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/corvane-dock.1 ${PROJECT_SOURCE_DIR}/data/corvane-dock-ctl.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The autostart entry goes where sessions read it: /etc/xdg/autostart for the
# prefix /usr (no session reads /usr/etc), <prefix>/etc otherwise. The choice
# is made when installing, as GNUInstallDirs makes it, so that
# `cmake --install --prefix /usr` gets it right as well as a build configured
# for /usr; an absolute CMAKE_INSTALL_SYSCONFDIR (debhelper passes /etc) wins.
install(CODE "
  set(_sysconfdir [[${CMAKE_INSTALL_SYSCONFDIR}]])
  if(NOT IS_ABSOLUTE \"\${_sysconfdir}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
      set(_sysconfdir /etc)
    else()
      set(_sysconfdir \"\${CMAKE_INSTALL_PREFIX}/\${_sysconfdir}\")
    endif()
  endif()
  file(INSTALL DESTINATION \"\${_sysconfdir}/xdg/autostart\" TYPE FILE
    FILES [[${PROJECT_SOURCE_DIR}/data/corvane-dock.desktop]])
")
