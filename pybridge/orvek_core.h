// The calls of the platform library orvek_core that the bridge forwards to: namespace
// Orvek and the global main2, with C++ linkage. The bridge and orvek_core exchange
// standard-library pairs and vectors by reference, so both must use the same libstdc++.
#pragma once

#include <utility>
#include <vector>

#define ORVEK_CORE_API __attribute__((visibility("default")))

// Runs the stages named in `stages` (comma-separated, e.g. "ner,class") over the segmented
// text file `input` and saves the document as XML to `output`; 0 on success, -1 otherwise.
ORVEK_CORE_API int main2(const char* input, const char* output, const char* stages);

namespace Orvek {

// Element types of the per-sentence lists.
using StringList = std::vector<const char*>;
using ParseList = std::vector<std::pair<int, const char*>>;
using SpanList = std::vector<std::pair<int, int>>;
using SensePair = std::pair<const char*, const char*>;
using ParsePair = std::pair<int, const char*>;

// Building, clearing and saving the one current document.
ORVEK_CORE_API int CreateDOMFromTxt(const char* path);
ORVEK_CORE_API int CreateDOMFromXml(const char* path);
ORVEK_CORE_API int CreateDOMFromString(const char* text);
ORVEK_CORE_API int ClearDOM();
ORVEK_CORE_API int SaveDOM(const char* path);

// Analysis stages over the current document.
ORVEK_CORE_API int SplitSentence();
ORVEK_CORE_API int LexTag();
ORVEK_CORE_API int NER();
ORVEK_CORE_API int WSD();
ORVEK_CORE_API int Parser();
ORVEK_CORE_API int SRL();
ORVEK_CORE_API int SDS();
ORVEK_CORE_API int TextClassify();
ORVEK_CORE_API int CR();

// Counts. Index forms: (paragraph, sentence in paragraph[, word in sentence]),
// (document-wide sentence, word in sentence), or one document-wide index.
ORVEK_CORE_API int CountParagraphInDocument();
ORVEK_CORE_API int CountSentenceInParagraph(int paragraph);
ORVEK_CORE_API int CountSentenceInDocument();
ORVEK_CORE_API int CountWordInSentence(int paragraph, int sentence);
ORVEK_CORE_API int CountWordInSentence(int sentence);
ORVEK_CORE_API int CountWordInDocument();

// Texts of the document; null when there is no such item or result.
ORVEK_CORE_API const char* GetParagraph(int paragraph);
ORVEK_CORE_API const char* GetSentence(int paragraph, int sentence);
ORVEK_CORE_API const char* GetSentence(int sentence);
ORVEK_CORE_API const char* GetWord(int paragraph, int sentence, int word);
ORVEK_CORE_API const char* GetWord(int sentence, int word);
ORVEK_CORE_API const char* GetWord(int word);
ORVEK_CORE_API const char* GetPOS(int paragraph, int sentence, int word);
ORVEK_CORE_API const char* GetPOS(int sentence, int word);
ORVEK_CORE_API const char* GetPOS(int word);
ORVEK_CORE_API const char* GetNE(int paragraph, int sentence, int word);
ORVEK_CORE_API const char* GetNE(int sentence, int word);
ORVEK_CORE_API const char* GetNE(int word);
ORVEK_CORE_API const char* GetTextSummary();
ORVEK_CORE_API const char* GetTextClass();

// Pair results: 0 when the pair was filled, non-zero otherwise.
ORVEK_CORE_API int GetWSD(SensePair& sense, int paragraph, int sentence, int word);
ORVEK_CORE_API int GetWSD(SensePair& sense, int sentence, int word);
ORVEK_CORE_API int GetWSD(SensePair& sense, int word);
ORVEK_CORE_API int GetParse(ParsePair& parse, int paragraph, int sentence, int word);
ORVEK_CORE_API int GetParse(ParsePair& parse, int sentence, int word);
ORVEK_CORE_API int GetParse(ParsePair& parse, int word);

// Semantic roles and coreference.
ORVEK_CORE_API int CountPredArgToWord(int paragraph, int sentence, int word);
ORVEK_CORE_API int CountPredArgToWord(int first, int second);
ORVEK_CORE_API int CountPredArgToWord(int word);
ORVEK_CORE_API int CountEntity();
ORVEK_CORE_API int CountMentionInEntity(int entity);

// Whole per-sentence lists. The list arrives sized to the matching count; the function
// leaves exactly that many elements in it when it can deliver the result.
ORVEK_CORE_API int _GetWordsFromSentence(StringList& words, int paragraph, int sentence);
ORVEK_CORE_API int _GetWordsFromSentence(StringList& words, int sentence);
ORVEK_CORE_API int _GetPOSsFromSentence(StringList& tags, int paragraph, int sentence);
ORVEK_CORE_API int _GetPOSsFromSentence(StringList& tags, int sentence);
ORVEK_CORE_API int _GetNEsFromSentence(StringList& tags, int paragraph, int sentence);
ORVEK_CORE_API int _GetNEsFromSentence(StringList& tags, int sentence);
ORVEK_CORE_API int _GetWSDsFromSentence(StringList& senses, int paragraph, int sentence);
ORVEK_CORE_API int _GetWSDsFromSentence(StringList& senses, int sentence);
ORVEK_CORE_API int _GetWSDExplainsFromSentence(StringList& explanations, int paragraph, int sentence);
ORVEK_CORE_API int _GetWSDExplainsFromSentence(StringList& explanations, int sentence);
ORVEK_CORE_API int _GetParsesFromSentence(ParseList& parses, int paragraph, int sentence);
ORVEK_CORE_API int _GetParsesFromSentence(ParseList& parses, int sentence);
ORVEK_CORE_API int _GetPredArgToWord(StringList& types, SpanList& args, int paragraph, int sentence, int word);
ORVEK_CORE_API int _GetPredArgToWord(StringList& types, SpanList& args, int first, int second);
ORVEK_CORE_API int _GetPredArgToWord(StringList& types, SpanList& args, int word);
ORVEK_CORE_API int GetMentionOfEntity(SpanList& mentions, int entity);

}  // namespace Orvek
