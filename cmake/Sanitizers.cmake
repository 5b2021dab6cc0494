# HALVOMEND_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# HALVOMEND_SANITIZE=thread with ThreadSanitizer, HALVOMEND_SANITIZE=fuzzer (with clang) the fuzz
# targets over libraries instrumented for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
set(HALVOMEND_SANITIZE "" CACHE STRING "address, thread, fuzzer or empty")
if(HALVOMEND_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(HALVOMEND_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(HALVOMEND_SANITIZE STREQUAL "fuzzer")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT HALVOMEND_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HALVOMEND_SANITIZE must be address, thread, fuzzer or empty")
endif()
