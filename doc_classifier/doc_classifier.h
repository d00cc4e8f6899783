/* doc_classifier: the category of one document given as its words (GBK byte strings).
 * Load the resource directory once with LoadSource, create a handle, classify. The result
 * is one category name, two names joined by " or ", the message
 * "文本内容太短或无效，不能确定类别" (GBK) when no word is known, or an empty text when the
 * prediction step failed. Calls must not overlap: the hand-off files "SVMTestFile.dat" and
 * "resultFile.dat" in the resource directory are shared by all handles. */
#ifndef DOC_CLASSIFIER_H
#define DOC_CLASSIFIER_H

#include <stddef.h>
#ifdef __cplusplus
#include <string>
#include <vector>
#else
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A handle bound to the shared resources; NULL when memory is exhausted. */
void* CreateClassifier(void);
/* Frees a handle; NULL does nothing. The shared resources are not touched. */
void releaseClassifier(void* classifier);
/* Reads dir + "Source.dat" (dir must end with its separator, e.g. "res/classifier/") and
 * fixes the model and hand-off file paths in dir. Tables are added to (a key loaded earlier
 * keeps its value). False when the file cannot be opened ("open file fail." on standard
 * output) or is damaged (a message on standard output); earlier tables stay as they were. */
bool LoadSource(const char* dir);
/* Empties the tables; handles stay valid and classify every document as too short. */
void releasesource(void);
/* Classifies words[0..count) into out: at most outSize bytes, NUL-terminated when
 * outSize > 0. Returns the length of the full result (like snprintf; 33 bytes always
 * suffice), or -1 for a NULL handle, a negative count or NULL words with count > 0. */
int ClassificationN(void* classifier, const char* const* words, int count, char* out, size_t outSize);

#ifdef __cplusplus
/* The C++ form: the host and the library must share the same standard library. out must
 * hold 33 bytes. */
void Classification(void* classifier, std::vector<std::string>& words, char* out);
}
#endif

#endif
