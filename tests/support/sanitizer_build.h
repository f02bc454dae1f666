/* Whether the test runs in a sanitizer build (AddressSanitizer with UBSan, or
 * ThreadSanitizer), where every step costs some tens of times what it costs in
 * a release build: cases whose size only shows a bound holds at scale are
 * made smaller there, and keep their full size in the other builds. */
#ifndef SANITIZER_BUILD_H
#define SANITIZER_BUILD_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_SANITIZER_BUILD 1
#endif
#endif

#ifdef TARVO_SANITIZER_BUILD
constexpr bool SANITIZER_BUILD = true;
#else
constexpr bool SANITIZER_BUILD = false;
#endif

#endif // SANITIZER_BUILD_H
