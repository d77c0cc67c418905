# Embeds data files in a target at build time:
#   qera_embed_files(<target> <source name> <files>...)
# writes <source name>.cpp into the build tree, with, for each file
# "dir/name.ext", the bytes `const unsigned char name_ext[]` and their
# number `const size_t name_ext_size` at namespace scope, and adds it to the
# target. The source is written again when a file changes.
set(QERA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(qera_embed_files target name)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  string(REPLACE ";" "|" _files "${ARGN}")
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DQERA_EMBED_OUT=${_out} "-DQERA_EMBED_FILES=${_files}" -P ${QERA_EMBED_SCRIPT}
    DEPENDS ${ARGN} ${QERA_EMBED_SCRIPT}
    COMMENT "Embedding ${name}" VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND QERA_EMBED_OUT)
  set(_text "// Written by the build from the files it embeds.\n#include <cstddef>\n\n")
  string(REPLACE "|" ";" _files "${QERA_EMBED_FILES}")
  foreach(_file IN LISTS _files)
    get_filename_component(_base ${_file} NAME)
    string(MAKE_C_IDENTIFIER ${_base} _id)
    file(READ ${_file} _hex HEX)
    string(LENGTH "${_hex}" _len)
    math(EXPR _size "${_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " _bytes "${_bytes}")
    string(APPEND _text "extern const unsigned char ${_id}[] = {\n    ${_bytes}\n};\n"
                        "extern const size_t ${_id}_size = ${_size};\n\n")
  endforeach()
  file(WRITE ${QERA_EMBED_OUT}.tmp "${_text}")
  file(COPY_FILE ${QERA_EMBED_OUT}.tmp ${QERA_EMBED_OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${QERA_EMBED_OUT}.tmp)
endif()
