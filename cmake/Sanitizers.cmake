# QERA_SANITIZE applies to everything built in this tree, including the
# fuzz targets, so that the instrumented engine matches its callers.
if(QERA_SANITIZE)
  set(_qera_san_flags -fsanitize=${QERA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(QERA_SANITIZE MATCHES "thread")
    set(_qera_san_flags -fsanitize=thread -fno-omit-frame-pointer)
  endif()
  # Line tables are all a sanitizer report needs for its stack traces, and
  # they keep the instrumented objects and the links of the test programs
  # much smaller than full debug information would.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(${_qera_san_flags} -gline-tables-only)
  else()
    add_compile_options(${_qera_san_flags} -g1)
  endif()
  add_link_options(${_qera_san_flags})
endif()
if(QERA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer)")
  endif()
  # Coverage for the fuzzer where the fuzz targets drive it: the engine, the
  # disc media, the device transfer and the targets themselves (their
  # folders add these options). The UI
  # and the test programs stay uninstrumented, which keeps them faster to
  # build and to run.
  set(QERA_FUZZ_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link)
endif()
