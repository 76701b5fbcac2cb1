# The Debian package of patchmaker (`cpack -G DEB` in a native build
# folder): the program, both updater stubs in share/patchmaker/stubs/ and
# the publisher's guide, as the install rules of tools/patchmaker lay them
# out. Build the win32 and win64 presets first, or the stubs are missing
# and `build` in the installed package needs --stub.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME patchmaker)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "makes, checks, signs and inspects game patch programs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "patchmaker turns a patch project (a folder that mirrors the game's
installation, with its UPDATE.INI) into a finished, reproducible and
optionally signed updater program for Windows, without a compiler, and
lists, tests, extracts, compares and dry-runs such patches.")
set(CPACK_PACKAGE_CONTACT "patchmaker maintainers <patchmaker@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The library dependencies as dpkg-shlibdeps finds them; osslsigncode for
# `build --sign`.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS osslsigncode)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
