# The Debian package (scripts/package turns TILLORA_PACKAGE on and runs cpack):
# the program in /usr/bin, the update helper with the sudoers rule that lets the
# group "tillora" run it without a password, the udev rule that lets the same
# group open the known USB receipt printers, and the desktop entry.
# /usr/local/bin/tillora, where the program restarts itself after an update, is
# a link the maintainer scripts make, so the package owns nothing in /usr/local.
set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
set(TILLORA_PACKAGE_MAINTAINER "Tillora maintainers <tillora@corvan.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Directories the package creates are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(PROGRAMS ${_pkg}/tillora-self-update DESTINATION /usr/sbin)
install(FILES ${_pkg}/sudoers DESTINATION /etc/sudoers.d RENAME tillora
        PERMISSIONS OWNER_READ GROUP_READ)
install(FILES ${_pkg}/60-tillora-printers.rules DESTINATION /usr/lib/udev/rules.d PERMISSIONS ${_file_mode})
install(FILES ${_pkg}/tillora.desktop DESTINATION /usr/share/applications PERMISSIONS ${_file_mode})
install(FILES ${_pkg}/copyright DESTINATION /usr/share/doc/tillora PERMISSIONS ${_file_mode})

# A native package (no Debian revision) keeps its changelog as changelog.gz.
string(TIMESTAMP TILLORA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${_pkg}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
if(TILLORA_BUILD_VERSION MATCHES "-")
    set(_changelog changelog.Debian.gz)
else()
    set(_changelog changelog.gz)
endif()
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog RESULT_VARIABLE _gz_rc)
if(NOT _gz_rc EQUAL 0)
    message(FATAL_ERROR "gzip of the package changelog failed")
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION /usr/share/doc/tillora
        RENAME ${_changelog} PERMISSIONS ${_file_mode})

set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME tillora)
set(CPACK_PACKAGE_VERSION ${TILLORA_BUILD_VERSION})
set(CPACK_PACKAGE_CONTACT ${TILLORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven point of sale for minimarkets")
set(CPACK_PACKAGE_DESCRIPTION
    "Tillora runs on a checkout machine against the store's middleware: it takes\n"
    "scanned or typed items into a cart, applies promotions, vouchers and member\n"
    "points, takes cash, card or QRIS payments through the banks' card terminals and\n"
    "prints receipts on ESC/POS printers over USB, a serial port or CUPS.\n"
    "Members of the group tillora may print on the known USB receipt printers\n"
    "and update the program from APT without a password.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries are found by dpkg-shlibdeps; these are the tools the maintainer
# scripts and the update helper run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, apt")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sudo, cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg}/preinst ${_pkg}/postinst ${_pkg}/postrm ${_pkg}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_FILE_NAME tillora) # replaced by the DEB-DEFAULT name
include(CPack)
