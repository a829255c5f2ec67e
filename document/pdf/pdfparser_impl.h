// Private helpers of the PDF parser's sources.
#pragma once

// Thrown inside the parser on a fault of the file; caught where a parse or an
// extraction starts.
struct PdfParseFault {};
