/* The client layer's C interface: tagger and classifier resources opened by a host with a
 * result code and a message (nothing is printed, no file descriptor is touched), tagging
 * and classification from any number of threads, and no process-wide state: each handle
 * holds resources of its own. Texts are GBK; messages are UTF-8.
 *
 * Codes: ORVEK_OK, ORVEK_MISSING (no such directory, or a needed file is missing),
 * ORVEK_BROKEN (a file is damaged), ORVEK_ERROR (a bad argument, or no memory).
 * A message buffer may be NULL (size 0); a message longer than it is cut, NUL-terminated.
 */
#ifndef ORVEK_CLIENT_H
#define ORVEK_CLIENT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ORVEK_OK = 0, ORVEK_MISSING = 1, ORVEK_BROKEN = 2, ORVEK_ERROR = 3 };

/* Output formats of orvek_tagger_tag. */
enum { ORVEK_FORMAT_TAGGED = 0, ORVEK_FORMAT_BRACKETED = 1, ORVEK_FORMAT_MERGED = 3 };

typedef struct orvek_tagger orvek_tagger;

/* Opens the tagger resources in `dir` with the entity groups on (non-zero) or off: names
 * (Nh Ns Ni Nz), times (Nt Nr) and numbers (Nm). On ORVEK_OK *tagger is the new handle;
 * otherwise it is NULL and `message` says why. */
int orvek_tagger_open(const char* dir, int names, int times, int numbers, orvek_tagger** tagger, char* message,
                      size_t message_size);
void orvek_tagger_close(orvek_tagger* tagger);

/* Tags one GBK sentence of word/pos tokens into `out` (NUL-terminated, cut at out_size).
 * Returns the length of the whole result (without its NUL): when it is out_size or more,
 * call again with a larger buffer. -1 for a bad argument or no memory. */
long orvek_tagger_tag(orvek_tagger* tagger, const char* sentence, int format, char* out, size_t out_size);

/* The tag the tagged format writes after each word of the sentence, in sentence order,
 * separated by single spaces ("S-Nh O B-Ni E-Ni"; "-" for a word of a class switched off),
 * into `out` with the size protocol of orvek_tagger_tag; empty for a sentence without
 * words. */
long orvek_tagger_tags(orvek_tagger* tagger, const char* sentence, char* out, size_t out_size);

/* What the tagger resources say they were trained on: ORVEK_INPUT_SEGMENTED (word/pos
 * sentences, as orvek_tagger_tag takes them), ORVEK_INPUT_RAW_TEXT (raw text through the
 * package's segmenter), or ORVEK_INPUT_UNSTATED (a directory that does not say). */
enum { ORVEK_INPUT_UNSTATED = 0, ORVEK_INPUT_SEGMENTED = 1, ORVEK_INPUT_RAW_TEXT = 2 };
int orvek_tagger_input_kind(const orvek_tagger* tagger);

/* Part-of-speech tag sets of word/pos input: the platform's (what the segmented-input
 * resources read: the 1998 corpus's tags with nh persons, ni organisations, nt time words),
 * the corpus's own (pku: nr, nt, t) and jieba's (nr, nrfg, nt, t, uj, eng ...). */
enum { ORVEK_TAGSET_PLATFORM = 0, ORVEK_TAGSET_PKU = 1, ORVEK_TAGSET_JIEBA = 2 };

/* Writes `sentence` (GBK word/pos tokens) with its tags of `tagset` mapped to the
 * platform's into `out` (NUL-terminated, cut at out_size); returns the whole length, as
 * orvek_tagger_tag does, or -1 for a bad argument. */
long orvek_map_tags(const char* sentence, int tagset, char* out, size_t out_size);

typedef struct orvek_classifier orvek_classifier;

/* Opens the classifier resources in `dir` (Source.dat, SVMModel, TermScheme.txt). */
int orvek_classifier_open(const char* dir, orvek_classifier** classifier, char* message, size_t message_size);
void orvek_classifier_close(orvek_classifier* classifier);

/* The category of a document given as its `count` GBK words (the terms of the resources'
 * term scheme are built from them): one name, "A or B", or the too-short message; GBK in
 * `label`. ORVEK_OK, or ORVEK_BROKEN with `message` when the model cannot be used, or
 * ORVEK_ERROR (a bad argument, a label longer than label_size). */
int orvek_classify(orvek_classifier* classifier, const char* const* words, int count, char* label, size_t label_size,
                   char* message, size_t message_size);

/* orvek_classify, and the `k` most probable classes of the model (all for k <= 0) in
 * `ranked` as lines "NAME<TAB>PROBABILITY\n" (GBK names, probabilities with %.6g), most
 * probable first; empty when no word is a known term. ORVEK_ERROR also when `ranked` is too
 * small. */
int orvek_classify_ranked(orvek_classifier* classifier, const char* const* words, int count, int k, char* label,
                          size_t label_size, char* ranked, size_t ranked_size, char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
