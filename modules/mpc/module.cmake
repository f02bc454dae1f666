# The Musepack stream decodes with Debian's libmpcdec (libmpcdec-dev), which ships no
# pkg-config file: its header and library are looked up directly.
find_path(MPCDEC_INCLUDE_DIR mpc/mpcdec.h)
find_library(MPCDEC_LIBRARY mpcdec)
if(NOT MPCDEC_INCLUDE_DIR OR NOT MPCDEC_LIBRARY)
  message(FATAL_ERROR "libmpcdec not found (mpc/mpcdec.h and libmpcdec): install libmpcdec-dev (tools/setup)")
endif()
target_include_directories(${TARVO_MODULE} SYSTEM PUBLIC ${MPCDEC_INCLUDE_DIR})
target_link_libraries(${TARVO_MODULE} PUBLIC ${MPCDEC_LIBRARY})
