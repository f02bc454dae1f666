# The ENet module links Debian's libenet (libenet-dev), found through pkg-config.
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::ENET)
