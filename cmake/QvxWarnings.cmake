# Compiler warnings for the project's own code.
#
# Every target built here gets -Wall -Wextra. With QVX_WERROR (scripts/test.sh
# sets it) any warning fails the build, so the build stays free of them.
# Third-party code is not compiled here: its headers come in through imported
# targets (Qt, libxml2, libxslt, zlib, GoogleTest), which CMake passes as
# system include folders, so the compiler reports nothing from them.
#
# Include this before the first target is defined: the warnings-as-errors
# setting is taken by each target when it is created.
# `cmake --compile-no-warning-as-error` turns it off for one configure run.
option(QVX_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()
# gcc's sanitizer instrumentation makes -Wmaybe-uninitialized report values
# that are set (inside libstdc++'s <regex>, for one). The plain build keeps the
# check.
if((QVX_SANITIZE OR QVX_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()
set(CMAKE_COMPILE_WARNING_AS_ERROR ${QVX_WERROR})
