# Writes a C++ source that holds a text file as one string constant, so a program carries the
# file in itself: cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=kName -P embed_text.cmake
file(READ ${INPUT} text)
if(text MATCHES "\\)flowmap_embed\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter")
endif()
file(WRITE ${OUTPUT}.new "namespace flowmap {\nextern const char* const ${NAME};\n"
                         "const char* const ${NAME} = R\"flowmap_embed(${text})flowmap_embed\";\n"
                         "}  // namespace flowmap\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
