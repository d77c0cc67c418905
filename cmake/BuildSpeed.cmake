# Shorter builds without changing what is built: LLVM's linker where the
# compiler can use it. It links the large test programs (sanitized, with the
# toolkit) about three times faster than the system's linker.
# QERA_USE_LLD=OFF keeps the default linker.
option(QERA_USE_LLD "Link with lld when the compiler supports it" ON)
if(QERA_USE_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QERA_HAVE_LLD)
  if(QERA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
