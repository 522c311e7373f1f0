# cmake -DIN=FILE -DOUT=FILE.inc -P embed_text.cmake: FILE's text as a C++ raw
# string literal, to be included where an expression is expected.
file(READ ${IN} text)
string(FIND "${text}" ")plumex_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's closing delimiter")
endif()
file(WRITE ${OUT} "R\"plumex_text(${text})plumex_text\"\n")
