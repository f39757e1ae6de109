# What `cmake --install` (and the Debian package, through it) puts where.

install(TARGETS corvane-dock corvane-dock-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bitmap loader looks in this directory for the relative names it is given.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/images
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane-dock
  FILES_MATCHING PATTERN "*.png")

# The desktop entry names the installed program by its absolute path, made
# when installing (so for `cmake --install --prefix` and the Debian package
# alike): KWin grants the window list (X-KDE-Wayland-Interfaces) only to the
# program an entry's Exec resolves to, and it resolves a bare name against
# its own working directory, not PATH.
set(CORVANE_DESKTOP_ENTRY ${PROJECT_BINARY_DIR}/data/corvane-dock.desktop)
install(CODE "
  set(_bindir [[${CMAKE_INSTALL_BINDIR}]])
  set(_datadir [[${CMAKE_INSTALL_DATADIR}]])
  foreach(_dir _bindir _datadir)
    if(NOT IS_ABSOLUTE \"\${\${_dir}}\")
      set(\${_dir} \"\${CMAKE_INSTALL_PREFIX}/\${\${_dir}}\")
    endif()
  endforeach()
  set(CORVANE_DOCK_PATH \"\${_bindir}/corvane-dock\")
  configure_file([[${PROJECT_SOURCE_DIR}/data/corvane-dock.desktop.in]]
    [[${CORVANE_DESKTOP_ENTRY}]] @ONLY)
  file(INSTALL DESTINATION \"\${_datadir}/applications\" TYPE FILE
    FILES [[${CORVANE_DESKTOP_ENTRY}]])
")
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
    FILES [[${CORVANE_DESKTOP_ENTRY}]])
")
