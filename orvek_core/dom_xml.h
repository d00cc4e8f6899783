// The stand-in's own XML form of a document, as SaveDOM writes it and CreateDOMFromXml
// reads it back:
//   <?xml version="1.0" encoding="GBK"?>
//   <doc ner="1" class="...">            (each attribute only when that result exists)
//   <para><sent><word cont="..." pos="..." ne="..."/>...</sent>...</para>...
//   </doc>
#pragma once

#include <string>
#include <string_view>

#include "orvek_core/document.h"

namespace orvek_core {

// The XML text of `document`; attribute values are escaped, GBK bytes kept as they are.
std::string writeDomXml(const Document& document);

// Parses text written by writeDomXml into `document`. Returns false, leaving `document`
// unchanged, for anything that is not well-formed in that shape: unknown or unclosed
// elements, missing attributes, bad character references, empty sentences or paragraphs,
// or trailing text.
bool readDomXml(std::string_view text, Document& document);

}  // namespace orvek_core
