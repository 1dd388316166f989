# The Debian package, made by CPack from what cmake/Install.cmake installs (scripts/package):
# tavrelle-desktop-assistant_VERSION_ARCH.deb, its dependencies computed by dpkg-shlibdeps from
# the libraries the executables link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${TAVRELLE_AUTHORS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TAVRELLE_SUMMARY}")
# Debian wraps the extended description at 80 columns, with a blank in front of every line.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop assistant beside the Tavrelle cloud. Given the cloud
address and a token, it fetches the latest signed automation recipe for
Douyin, Xiaohongshu, Channels and Bilibili at once and every 15 minutes,
accepts only bundles signed with HMAC-SHA256 and keeps them in the user's
home directory. It also prepares a browser workspace per account and
checks local video files for its control page.

The package holds the window application and tavrelle-invoke, which runs
one of its commands from a shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRELLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every text the window shows is Chinese, and no library the executables link brings a font
# with Chinese glyphs: without one, each character draws as a box. Any of these three will do.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")

include(CPack)
