# Every target of the project builds with these warnings. Our own scripts turn them into errors
# (HALVOMEND_WARNINGS_AS_ERRORS=ON); a build with other flags or another compiler never fails on one.
option(HALVOMEND_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(HALVOMEND_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
