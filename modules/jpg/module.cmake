# The JPEG decoder layer runs on Debian's libjpeg-turbo (libjpeg62-turbo-dev), found through pkg-config.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::LIBJPEG)
