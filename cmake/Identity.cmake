# Who the application is, in one place. The package name and the version are the project's own
# (project() at the top); everything below is what the code, the desktop entry, the AppStream
# metadata, the window icon's resource path and the Debian package are generated from.
set(TAVRELLE_APP_ID "cn.tavrelle.desktop.assistant")
set(TAVRELLE_PRODUCT_NAME "Tavrelle Desktop Assistant")
# The name our users read: the window's title and the menu entry in Simplified Chinese.
set(TAVRELLE_PRODUCT_NAME_ZH "澜岫 Tavrelle 桌面助手")
set(TAVRELLE_AUTHORS "Tavrelle Team")
# The year of the copyright that the About dialog and the package's copyright file state.
set(TAVRELLE_COPYRIGHT_YEAR "2026")
set(TAVRELLE_SUMMARY "Keeps signed automation recipes in step with the Tavrelle cloud")
# The date of this version, as AppStream and the manual pages write it, and as Debian's
# changelog does.
set(TAVRELLE_RELEASE_DATE "2026-12-16")
set(TAVRELLE_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")
set(TAVRELLE_MAINTAINER "Tavrelle Team <team@tavrelle.cn>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

# GTK looks for an application's own resources under its id with the dots turned into slashes.
string(REPLACE "." "/" TAVRELLE_APP_RESOURCE_PATH "/${TAVRELLE_APP_ID}")
