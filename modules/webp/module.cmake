# The WebP loader and lossy packing run on Debian's libwebp (libwebp-dev), found through pkg-config.
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::LIBWEBP)
