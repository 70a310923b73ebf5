# The Debian package: what cmake --install gives, under /usr, with the autostart entry in
# /etc/xdg/autostart.   cpack --config build/CPackConfig.cmake -B DIR
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quolla-messenger)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office instant messenger over a shared Firebird database")
set(CPACK_PACKAGE_DESCRIPTION "Quolla Messenger client and launcher. Accounts, messages and the \
organisation's parameters live in one shared Firebird 3 database; the launcher updates the client \
over FTP or from the server's shared program folder and starts it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The installation runs with the prefix /usr and the package folder as DESTDIR, so that the
# desktop entries and the start command name the paths of the installed system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quolla Messenger <suporte@quolla.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Brazilian Portuguese texts (standard buttons, font and colour dialogs, context menus),
# which no library dependency brings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
