# The WebM layer demuxes with libwebm's callback parser (libwebm-dev, which
# ships no pkg-config file) and decodes with libvpx, libvorbis over libogg and
# libopus (libvpx-dev, libvorbis-dev, libopus-dev), through pkg-config; the
# picture and sample conversions come from the Theora module's small library.
find_path(WEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
find_library(WEBM_LIBRARY webm REQUIRED)
pkg_check_modules(WEBM_CODECS REQUIRED IMPORTED_TARGET vpx vorbis ogg opus)
target_include_directories(${TARVO_MODULE} PUBLIC ${WEBM_INCLUDE_DIR})
target_link_libraries(${TARVO_MODULE} PUBLIC ${WEBM_LIBRARY} PkgConfig::WEBM_CODECS tarvo_video_conversion)
