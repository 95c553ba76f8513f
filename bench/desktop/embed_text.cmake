# Writes OUT, a C++ header that holds the text of IN as the string_view NAME,
# for a program that carries a text file inside it:
#   cmake -DIN=file.md -DOUT=file_text.h -DNAME=kText -P embed_text.cmake
file(READ ${IN} text)
get_filename_component(source ${IN} NAME)
if(text MATCHES "\\)text\"")
  message(FATAL_ERROR "${IN} holds the raw string's end, )text\"")
endif()
file(WRITE ${OUT}.new
     "// Generated from ${source} by embed_text.cmake at build time; edit ${source}, not this.\n"
     "#pragma once\n\n#include <string_view>\n\nnamespace deskbench {\n\n"
     "inline constexpr std::string_view ${NAME} = R\"text(${text})text\";\n\n}  // namespace deskbench\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
