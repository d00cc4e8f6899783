/* ne_tagger: named-entity recognition over one segmented, part-of-speech tagged sentence.
 * All text is GBK, NUL-terminated. Input: tokens "word/pos" separated by single spaces.
 * Output formats: 1 bracketed ("[w/p w/p]Ni "), 3 merged ("ww/ni#Ni "), any other code
 * tagged ("w/p#B-Ni w/p#E-Ni ").
 *
 * Threads: any number of recognisers may tag at once (each on one thread at a time).
 * loadResource, ReleaseResource and SetNEOption change what every recogniser reads: they
 * must not overlap any tagging, nor each other; a host that reloads while other threads
 * tag must stop them first (the library takes no lock). For resources per handle that any
 * thread may use, see the client layer's client/orvek_client.h. */
#ifndef NE_TAGGER_H
#define NE_TAGGER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a recogniser bound to the shared resources; NULL when memory is exhausted. */
void* CreateNErecoger(void);
/* Destroys a recogniser; NULL does nothing. */
void ReleaseNErecoger(void* recogniser);
/* Loads "rulefilelist.txt" with its rule files, "Template.dic" and "MEneBIO" from dir
 * (no trailing separator). Returns 1 on success, 0 when the templates or the model could
 * not be loaded (the message goes to standard error; an earlier model stays in use). */
int loadResource(const char* dir);
/* Frees the pattern texts of the rule base. */
void ReleaseResource(void);
/* Sets the names, times and numbers switches for all recognisers (initially 1, 1, 1). A
 * group is on only when its switch is exactly 1 for formatting; the rule pass treats any
 * non-zero value as on. */
void SetNEOption(int names, int times, int numbers);
/* Tags one sentence into out, which must hold strlen(text) + 6 * words + 1 bytes. */
int NERtesting(void* recogniser, const char* text, char* out, int format);
/* Like NERtesting, but never writes more than outSize bytes (NUL-terminated when
 * outSize > 0) and returns the length of the full result, like snprintf; -1 for a NULL
 * recogniser. */
int NERtestingN(void* recogniser, const char* text, char* out, size_t outSize, int format);

#ifdef __cplusplus
}
#endif

#endif
