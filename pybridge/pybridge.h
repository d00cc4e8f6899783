/* orvek_pybridge: plain C entry points into the platform library orvek_core for scripting
 * hosts (Python ctypes and the like). Only ints, pointers and GBK byte strings cross; the
 * returned strings belong to orvek_core and must not be freed. */
#ifndef ORVEK_PYBRIDGE_H
#define ORVEK_PYBRIDGE_H

#define PYBRIDGE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Forwarders: each calls the orvek_core function of the same name with the same
 * arguments and returns its result unchanged. */
PYBRIDGE_API int py_main2(const char* input, const char* output, const char* stages);
PYBRIDGE_API int CreateDOMFromTxt(const char* path);
PYBRIDGE_API int CreateDOMFromXml(const char* path);
PYBRIDGE_API int CreateDOMFromString(const char* text);
PYBRIDGE_API int ClearDOM(void);
PYBRIDGE_API int SaveDOM(const char* path);
PYBRIDGE_API int SplitSentence(void);
PYBRIDGE_API int LexTag(void);
PYBRIDGE_API int NER(void);
PYBRIDGE_API int WSD(void);
PYBRIDGE_API int Parser(void);
PYBRIDGE_API int SRL(void);
PYBRIDGE_API int SDS(void);
PYBRIDGE_API int TextClassify(void);
PYBRIDGE_API int CR(void);
PYBRIDGE_API int CountParagraphInDocument(void);
PYBRIDGE_API int CountSentenceInParagraph(int paragraph);
PYBRIDGE_API int CountSentenceInDocument(void);
PYBRIDGE_API int CountWordInSentence_p(int paragraph, int sentence);
PYBRIDGE_API int CountWordInSentence(int sentence);
PYBRIDGE_API int CountWordInDocument(void);
PYBRIDGE_API const char* GetParagraph(int paragraph);
PYBRIDGE_API const char* GetSentence_p(int paragraph, int sentence);
PYBRIDGE_API const char* GetSentence(int sentence);
PYBRIDGE_API const char* GetWord_p_s(int paragraph, int sentence, int word);
PYBRIDGE_API const char* GetWord_s(int sentence, int word);
PYBRIDGE_API const char* GetWord(int word);
PYBRIDGE_API const char* GetPOS_p_s(int paragraph, int sentence, int word);
PYBRIDGE_API const char* GetPOS_s(int sentence, int word);
PYBRIDGE_API const char* GetPOS(int word);
PYBRIDGE_API const char* GetNE_p_s(int paragraph, int sentence, int word);
PYBRIDGE_API const char* GetNE_s(int sentence, int word);
PYBRIDGE_API const char* GetNE(int word);
PYBRIDGE_API const char* GetTextSummary(void);
PYBRIDGE_API const char* GetTextClass(void);
PYBRIDGE_API int CountPredArgToWord_p_s(int paragraph, int sentence, int word);
PYBRIDGE_API int CountPredArgToWord(int word);
PYBRIDGE_API int CountEntity(void);
PYBRIDGE_API int CountMentionInEntity(int entity);

/* Pair exports: 0 with both out-parameters set, or -1 with both left as they were. */
PYBRIDGE_API int GetWSD_p_s(const char** sense, const char** explanation, int paragraph, int sentence, int word);
PYBRIDGE_API int GetWSD_s(const char** sense, const char** explanation, int sentence, int word);
PYBRIDGE_API int GetWSD(const char** sense, const char** explanation, int word);
PYBRIDGE_API int GetParse_p_s(int* parent, const char** relation, int paragraph, int sentence, int word);
PYBRIDGE_API int GetParse_s(int* parent, const char** relation, int sentence, int word);
PYBRIDGE_API int GetParse(int* parent, const char** relation, int word);

/* List exports: copy a whole per-sentence result into arrays of arr_size elements that
 * the caller allocated after asking for the count. 0 when arr_size matched and every
 * element was written; -1 otherwise, with the arrays untouched (a size mismatch also
 * writes one line to standard error). */
PYBRIDGE_API int GetWordsFromSentence_p(const char** words, int arr_size, int paragraph, int sentence);
PYBRIDGE_API int GetWordsFromSentence(const char** words, int arr_size, int sentence);
PYBRIDGE_API int GetPOSsFromSentence_p(const char** tags, int arr_size, int paragraph, int sentence);
PYBRIDGE_API int GetPOSsFromSentence(const char** tags, int arr_size, int sentence);
PYBRIDGE_API int GetNEsFromSentence_p(const char** tags, int arr_size, int paragraph, int sentence);
PYBRIDGE_API int GetNEsFromSentence(const char** tags, int arr_size, int sentence);
PYBRIDGE_API int GetWSDsFromSentence_p(const char** senses, int arr_size, int paragraph, int sentence);
PYBRIDGE_API int GetWSDsFromSentence(const char** senses, int arr_size, int sentence);
PYBRIDGE_API int GetWSDExplainsFromSentence_p(const char** explanations, int arr_size, int paragraph, int sentence);
PYBRIDGE_API int GetWSDExplainsFromSentence(const char** explanations, int arr_size, int sentence);
PYBRIDGE_API int GetParsesFromSentence_p(int* parents, const char** relations, int arr_size, int paragraph,
                                         int sentence);
PYBRIDGE_API int GetParsesFromSentence(int* parents, const char** relations, int arr_size, int sentence);
PYBRIDGE_API int GetPredArgToWord_p_s(const char** types, int* firsts, int* seconds, int arr_size, int paragraph,
                                      int sentence, int word);
PYBRIDGE_API int GetPredArgToWord_p(const char** types, int* firsts, int* seconds, int arr_size, int first, int second);
PYBRIDGE_API int GetPredArgToWord(const char** types, int* firsts, int* seconds, int arr_size, int word);
PYBRIDGE_API int GetMentionOfEntity(int* firsts, int* seconds, int arr_size, int entity);

#ifdef __cplusplus
}
#endif

#endif
