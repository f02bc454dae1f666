# The Opus stream decodes with Debian's opusfile over libopus and libogg
# (libopus-dev, libopusfile-dev), found through pkg-config.
pkg_check_modules(OPUSFILE REQUIRED IMPORTED_TARGET ogg opus opusfile)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::OPUSFILE)
