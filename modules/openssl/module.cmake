# The TLS stream runs on Debian's OpenSSL 3 (libssl-dev).
target_link_libraries(${TARVO_MODULE} PUBLIC OpenSSL::SSL OpenSSL::Crypto)
