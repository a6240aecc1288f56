# Turns the file INPUT into a C++ source OUTPUT defining embedded_module.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"data/embedded_module.h\"\n\n"
  "alignas(16) const std::uint8_t embedded_module[${size}] = {\n${bytes}\n};\n"
  "const std::int32_t embedded_module_size = ${size};\n")
