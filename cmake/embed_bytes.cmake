# Writes a C++ source whose function FUNCTION returns the bytes of INPUT, so a
# program carries the file inside itself:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DHEADER=app/x.h -DFUNCTION=name -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Generated from ${name} by embed_bytes.cmake.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\nconst unsigned char bytes[] = {\n    ${bytes}\n};\n}  // namespace\n\n"
  "std::span<const unsigned char> ${FUNCTION}() {\n    return bytes;\n}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
