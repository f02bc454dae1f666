# The Theora stream decodes its pictures with Debian's libtheora and its sound
# with libvorbis over libogg (libtheora-dev, libvorbis-dev, libogg-dev), found
# through pkg-config.
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec vorbis ogg)
target_link_libraries(${TARVO_MODULE} PUBLIC PkgConfig::THEORADEC)

# The picture and sample conversions both video streams share are a small
# library of their own, which the WebM module links as well. On x86-64 the
# conversion's 256-bit lanes are built for AVX2 in a unit of their own and
# used only where the processor has it.
set(video_conversion_srcs ${CMAKE_SOURCE_DIR}/modules/theora/yuv_to_rgba.cpp ${CMAKE_SOURCE_DIR}/modules/theora/yuv_lanes_avx2.cpp
    ${CMAKE_SOURCE_DIR}/modules/theora/pcm_to_s16.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/modules/theora/yuv_lanes_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
endif()
get_target_property(theora_srcs ${TARVO_MODULE} SOURCES)
list(REMOVE_ITEM theora_srcs ${video_conversion_srcs})
set_property(TARGET ${TARVO_MODULE} PROPERTY SOURCES ${theora_srcs})
add_library(tarvo_video_conversion STATIC ${video_conversion_srcs})
target_include_directories(tarvo_video_conversion PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(tarvo_video_conversion PRIVATE ${TARVO_WARNING_FLAGS})
target_compile_options(tarvo_video_conversion PUBLIC ${TARVO_COMMON_FLAGS})
target_link_libraries(${TARVO_MODULE} PUBLIC tarvo_video_conversion)
