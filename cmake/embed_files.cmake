# Writes OUTPUT, a C++ source holding each of FILES (paths relative to DIR)
# as bytes, with embedded_files() listing them as "/NAME" (web_assets.h).
#
#   cmake -DDIR=... -DFILES=a.html,b.js -DOUTPUT=... -P embed_files.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}};\n")
  string(APPEND entries
    "        {\"/${name}\", {reinterpret_cast<const char*>(kFile${index}), sizeof kFile${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from host/web by cmake/embed_files.cmake; do not edit.
#include \"web_assets.h\"

namespace c812::host {
namespace {

${arrays}
} // namespace

std::span<const EmbeddedFile> embedded_files() {
    static const EmbeddedFile files[] = {
${entries}    };
    return files;
}

} // namespace c812::host
")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
