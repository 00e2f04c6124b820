# AddressSanitizer and UndefinedBehaviorSanitizer over the whole build: the
# library, the tool, the tools and the tests.  Any report ends the process at
# once (no recovery), so a finding fails the test that met it, and a report in
# the tool run by an end-to-end test changes that run's output and status.
#
# A sanitized build links dynamically: a static link of the release tool
# (cmake/performance.cmake) must stand back when TWTUNE_SANITIZE is on.
option(TWTUNE_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)

if(TWTUNE_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "TWTUNE_SANITIZE needs GCC or Clang")
  endif()
  set(TWTUNE_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TWTUNE_SANITIZER_FLAGS})
  add_link_options(${TWTUNE_SANITIZER_FLAGS})
endif()
