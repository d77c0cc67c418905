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

# Precompiled headers: the toolkit's, Poco's, GoogleTest's and the standard
# library's headers, parsed once per kind of target instead of in every unit.
# A precompiled header is only usable by units of the same language options
# (sanitizers, position-independent code for a library or an executable,
# coverage), so each kind has a host target of its own (qera_pch_host) that
# builds it, and the targets of that kind reuse it (qera_use_pch): a folder
# of layers names its host once (QERA_PCH_LIBRARY), the test programs' rules
# theirs. The headers are only added in front of each unit; without them
# (QERA_PCH=OFF, the default) every unit builds on its own includes, which
# shows a unit that does not include what it uses (no unity build).
# scripts/test turns them on for its trees: they save about a fifth of the
# build's CPU time, but a precompiled header holds the path of its tree, so
# the compiler cache reuses the units that use it only in the same tree,
# never those of another checkout.
option(QERA_PCH "Precompile the heavy system headers of the large targets" OFF)
if(QERA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The compiler cache hashes the precompiled header's content, which a time
  # stamp inside it would change at every build.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# The standard and Poco headers most units include, directly or through
# the engine's headers.
set(QERA_PCH_COMMON_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <functional> <istream> <map> <memory>
  <mutex> <ostream> <set> <sstream> <stdexcept> <string> <thread> <vector>
  <Poco/Exception.h> <Poco/Types.h> <Poco/String.h> <Poco/Path.h> <Poco/File.h>
  <Poco/Mutex.h> <Poco/NumberParser.h> <Poco/NumberFormatter.h> <Poco/Format.h>
  <Poco/Timestamp.h> <Poco/SharedPtr.h> <Poco/Event.h> <Poco/Thread.h> <Poco/FileStream.h>
  <Poco/URI.h> <Poco/BasicEvent.h> <Poco/Net/NetException.h> <Poco/Net/HTTPResponse.h>
  <Poco/Net/HTTPClientSession.h> <Poco/Data/LOB.h> <Poco/Data/Session.h> <Poco/Data/RecordSet.h>)
# The toolkit's headers of the windows, controls and events.
set(QERA_PCH_WX_HEADERS <wx/wx.h> <wx/stdpaths.h> <wx/fileconf.h> <wx/hyperlink.h> <wx/infobar.h>)

#   qera_pch_host(<name> LIBRARY|PROGRAM HEADERS <headers>... LINKS <targets>...)
# A target that builds the precompiled header of the given headers with the
# include folders and definitions of LINKS, as a library or as an executable
# (position-independent code differs between the two).
function(qera_pch_host name kind)
  cmake_parse_arguments(PARSE_ARGV 2 _P "" "" "HEADERS;LINKS")
  if(NOT QERA_PCH)
    return()
  endif()
  set(_source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(kind STREQUAL "PROGRAM")
    file(CONFIGURE OUTPUT ${_source} CONTENT "int main() { return 0; }\n")
    add_executable(${name} EXCLUDE_FROM_ALL ${_source})
  else()
    file(CONFIGURE OUTPUT ${_source} CONTENT "// Only the precompiled header.\n")
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${_source})
  endif()
  target_link_libraries(${name} PRIVATE ${_P_LINKS})
  qera_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${_P_HEADERS})
endfunction()

#   qera_use_pch(<target> <host>)
# The target's units start with the host's precompiled header.
function(qera_use_pch target host)
  if(QERA_PCH AND host AND TARGET ${host})
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()
