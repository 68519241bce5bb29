# Hardening of every program, kit and library built here, with the flags
# Debian builds its packages with (dpkg-buildflags, hardening=+all): stack
# protector, format-string checks, fortified libc calls, full RELRO with
# immediate binding, and position-independent executables. The kits and the
# viewer read files that come from outside.
#
# _FORTIFY_SOURCE only works on optimised code (glibc warns at -O0), so it is
# set for the optimised build types alone. The sanitizer and fuzz builds keep
# it off: AddressSanitizer checks those calls itself and does not see the
# fortified variants.
#
# QVX_HARDENED (ON/OFF) and QVX_FORTIFIED (a generator expression giving 1 or
# 0) tell the tests what to expect.
option(QVX_HARDENING "Build with Debian's hardening flags" ON)
set(QVX_HARDENED OFF)
set(QVX_FORTIFIED 0)
if(NOT QVX_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()
set(QVX_HARDENED ON)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT QVX_SANITIZE AND NOT QVX_FUZZ)
  set(QVX_FORTIFIED "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${QVX_FORTIFIED}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Executables linked as PIE (their objects are already built position
# independent: CMAKE_POSITION_INDEPENDENT_CODE).
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE qvx_pie_output LANGUAGES C CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "PIE is not supported by the linker: ${qvx_pie_output}")
endif()
