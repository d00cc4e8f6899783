// The analysis stages the stand-in can really perform: entity recognition with our
// ne_tagger and classification with our doc_classifier, each loading its resources once
// per resource directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvek_core/document.h"

namespace orvek_core {

// Resource directories: $ORVEK_NER_RESOURCES / $ORVEK_CLASSIFIER_RESOURCES when set and
// not empty, else the bundled ones. The classifier's always ends with '/', since the
// classifier appends its file names without a separator.
std::string nerResourceDir();
std::string classifierResourceDir();

// Tags every sentence and stores one tag per word; on failure nothing changes.
bool recogniseEntities(Document& document);

// Classifies the document's words and stores the category; on failure nothing changes.
bool classifyDocument(Document& document);

// The tagger's input line for a sentence: "word/pos" tokens joined by single spaces.
std::string taggerInput(const Sentence& sentence);

}  // namespace orvek_core
