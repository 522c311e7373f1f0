// Binary record framing of the layer file.
//
// Each record is: leading marker, data bytes, trailing marker. A marker holds a
// count v in w = 1..4 bytes as the code v*4 + (w-1) (the two low bits give the
// width). The leading marker counts the data bytes and is written least
// significant byte first; the trailing marker counts the data bytes plus the
// leading marker's width, takes its own minimal width and is written most
// significant byte first. Minimal widths: v < 64: 1; < 16384: 2; < 4194304: 3;
// else 4.
//
// A declared record (length known in advance) gets a minimal leading marker at
// once. An open record reserves four bytes 03 00 00 00 and rewrites them in place
// (still four bytes) when its data are complete.
//
// Example: a declared record of 44 bytes is B0, the 44 bytes, B4 (46 bytes on
// disk); an open record of 400 bytes is 43 06 00 00, the 400 bytes, 06 51.
#pragma once

// ... constexpr markerWidth, encodeMarker; writeBinaryRecord(OutputFile&, data,
// declaredLength); a reader that walks records forwards and backwards ...
