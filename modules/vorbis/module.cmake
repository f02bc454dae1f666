# The Ogg Vorbis stream decodes with Debian's libvorbisfile over libvorbis and libogg
# (libogg-dev, libvorbis-dev), found through pkg-config.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET ogg vorbis vorbisfile)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::VORBISFILE)
