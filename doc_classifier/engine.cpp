// The classifier engine's word-list form of a classification.
#include "doc_classifier/engine.h"

namespace doc_classifier {

std::string Engine::classify(const char* const* words, int count) {
    words_.resize(size_t(count));
    for (int i = 0; i < count; ++i) words_[size_t(i)].assign(words[i] ? words[i] : "");
    return classify(words_);
}

}  // namespace doc_classifier
