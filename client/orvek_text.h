/* Raw text in, entities and categories out: the client layer's C interface for UTF-8 text,
 * with the native segmenter (jieba 0.42.1's cuts and the raw-text resources' steps) in
 * front of the tagger and the classifier, and the classifier's term schemes. Beside
 * orvek_client.h, in liborvek_client.so.
 *
 * Every call is safe from many threads at once on the same handle. Results are allocated
 * by the library in one block each: free them with orvek_free. Offsets count Unicode code
 * points (start, end) and UTF-8 bytes (byte_start, byte_end) of the text given; end is
 * exclusive. Codes and message buffers as in orvek_client.h; nothing is printed.
 */
#ifndef ORVEK_TEXT_H
#define ORVEK_TEXT_H

#include <stddef.h>

#include "client/orvek_client.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvek_text_tagger orvek_text_tagger;

/* One entity: its class ("Nh" persons, "Ns" places, "Ni" organisations, "Nz" other names,
 * "Nr" dates, "Nt" times, "Nm" numbers) and where it is. */
typedef struct {
    size_t start, end;
    size_t byte_start, byte_end;
    char label[4];
} orvek_entity;

/* One token of the segmenter: its sentence (0, 1, ...), where it is, the word as the
 * tagger sees it (full-width digits and Latin letters as ASCII; UTF-8, word_bytes long and
 * NUL-terminated: a NUL character of the text is a token of its own, whose word only
 * word_bytes tells) and its part of speech in the tag set of the resources (UTF-8). */
typedef struct {
    size_t sentence;
    size_t start, end;
    size_t byte_start, byte_end;
    const char* word;
    size_t word_bytes;
    const char* pos;
} orvek_token;

/* Opens raw-text tagger resources (resources/ner-raw) with the entity groups on (non-zero)
 * or off, as orvek_tagger_open does; ORVEK_BROKEN also for resources made for segmented
 * input, and when the segmenter's tables (share/orvek_nlp/segmenter.tables beside the
 * library, or $ORVEK_SEGMENTER_TABLES) cannot be used. */
int orvek_text_tagger_open(const char* dir, int names, int times, int numbers, orvek_text_tagger** tagger,
                           char* message, size_t message_size);
void orvek_text_tagger_close(orvek_text_tagger* tagger);

/* The entities of `length` bytes of UTF-8 text, in text order: *entities (NULL when there
 * are none) and *count. ORVEK_ERROR with a message for text that is not UTF-8 or holds a
 * NUL character, or for a bad argument. */
int orvek_text_entities(orvek_text_tagger* tagger, const char* text, size_t length, orvek_entity** entities,
                        size_t* count, char* message, size_t message_size);

/* The text tagged in one of the tagger's formats (ORVEK_FORMAT_TAGGED, _BRACKETED, _MERGED,
 * as orvek_tagger_tag takes them), in UTF-8: one line per line of the text, the sentences
 * of a line one after another, each word with its part of speech as a user reads it (the
 * marks the raw-text resources add for the model, as in "nhj", taken off). *output
 * (*output_length bytes, NUL-terminated; free with orvek_free). Fails as
 * orvek_text_entities, and for another format. */
int orvek_text_tag(orvek_text_tagger* tagger, const char* text, size_t length, int format, char** output,
                   size_t* output_length, char* message, size_t message_size);

/* The tokens of the text as the tagger reads them, sentence after sentence; whitespace
 * and characters with no GBK form belong to none (a NUL character is a token of its own).
 * ORVEK_ERROR for text that is not UTF-8 or a bad argument. */
int orvek_text_segment(orvek_text_tagger* tagger, const char* text, size_t length, orvek_token** tokens, size_t* count,
                       char* message, size_t message_size);

/* A segmenter of its own, with the settings a raw-text resource directory would give it:
 * hmm (jieba's HMM for runs of characters its dictionary lacks), a word list and a
 * part-of-speech lexicon (paths, or NULL for none), and the tags that get "j" (unknown_tags)
 * and "n" (new_word_tags) added, comma-separated (NULL or "" for none). */
typedef struct orvek_segmenter orvek_segmenter;
int orvek_segmenter_open(int hmm, const char* word_list, const char* pos_lexicon, const char* unknown_tags,
                         const char* new_word_tags, orvek_segmenter** segmenter, char* message, size_t message_size);
void orvek_segmenter_close(orvek_segmenter* segmenter);
/* The tokens of the text, as orvek_text_segment gives them. */
int orvek_segmenter_segment(orvek_segmenter* segmenter, const char* text, size_t length, orvek_token** tokens,
                            size_t* count, char* message, size_t message_size);

/* The frequency the segmenter's dictionary, with its word list, gives a word of `length`
 * bytes of UTF-8 (0: no word of it, or one the word list took out). */
int orvek_segmenter_frequency(orvek_segmenter* segmenter, const char* word, size_t length,
                              unsigned long long* frequency);
/* Every word of the segmenter's own dictionary (without a word list), as UTF-8 lines each
 * ended by '\n', in *words (*length bytes; one block to free with orvek_free). */
int orvek_segmenter_words(char** words, size_t* length, char* message, size_t message_size);

/* One class of a ranking: its name (UTF-8) and the model's probability (to six significant
 * digits, as orvek_classify_ranked writes it). */
typedef struct {
    const char* name;
    double probability;
} orvek_class;

typedef struct orvek_text_classifier orvek_text_classifier;

/* Opens classifier resources (resources/classifier) for raw text: the text is segmented
 * as the resources' model was trained (jieba's default cut for a model with character
 * n-grams, its cut for search engines for a words-only one). */
int orvek_text_classifier_open(const char* dir, orvek_text_classifier** classifier, char* message, size_t message_size);
void orvek_text_classifier_close(orvek_text_classifier* classifier);

/* The category of `length` bytes of UTF-8 text: *label (UTF-8, one name, "A or B", or the
 * classifier's too-short message when no word of the text is known); with k > 0 also the
 * k most probable classes in *ranked (*count of them, most probable first; none when no
 * word is known), else *ranked NULL and *count 0 (ranked and count may be NULL then).
 * Free *label and *ranked with orvek_free. */
int orvek_text_classify(orvek_text_classifier* classifier, const char* text, size_t length, int k, char** label,
                        orvek_class** ranked, size_t* count, char* message, size_t message_size);

/* The words of `length` bytes of UTF-8 text as a classifier takes them, with the
 * segmenter's own dictionary: jieba's default cut (search 0; for a model with character
 * n-grams) or its cut for search engines (search non-zero; a words-only model), blanks and
 * words with a character that has no GBK form left out. *words: an array of *count UTF-8
 * strings (NULL when there are none), one block to free with orvek_free. ORVEK_ERROR for
 * text that is not UTF-8 or holds a NUL character. */
int orvek_text_words(int search, const char* text, size_t length, char*** words, size_t* count, char* message,
                     size_t message_size);

/* The term scheme of classifier resources (TermScheme.txt, see docs/training-classifier.md)
 * and the terms of documents under it: the code every host of ours builds its terms with
 * (client/term_scheme.h), for hosts that do not link it, such as the Python package and
 * its classifier trainer. The fields of a scheme: character n-grams of char_min..char_max
 * characters besides the words (0 and 0: the words only), the text's first and last
 * 1..ends characters as marked terms (0: none), and length_count ascending divisors of the
 * text's length in lengths (0: no length terms). */
enum { ORVEK_MAX_LENGTH_DIVISORS = 4 };
typedef struct {
    int char_min, char_max;
    int ends;
    int length_count;
    int lengths[ORVEK_MAX_LENGTH_DIVISORS];
} orvek_term_scheme;

/* The scheme that `length` bytes of a scheme file's text declare ('#' comment lines and
 * blank lines skipped, one scheme line), in *scheme. ORVEK_ERROR with the reason in
 * `message` (no file named) for text that declares none, *scheme left as it was. */
int orvek_term_scheme_parse(const char* text, size_t length, orvek_term_scheme* scheme, char* message,
                            size_t message_size);

/* The scheme of the resource directory `dir`: the words only when it has no TermScheme.txt.
 * ORVEK_BROKEN with a message naming the file when it cannot be read or declares no
 * scheme; ORVEK_ERROR for a bad argument. */
int orvek_term_scheme_load(const char* dir, orvek_term_scheme* scheme, char* message, size_t message_size);

/* The scheme's line as TermScheme.txt writes it ("words", "words+chars 1-3 ends 1 length
 * 1,3,6"; what parsing it gives back): *line, NUL-terminated, to free with orvek_free.
 * ORVEK_ERROR with a message for fields no scheme line declares (this call and the next
 * refuse them alike). */
int orvek_term_scheme_text(const orvek_term_scheme* scheme, char** line, char* message, size_t message_size);

/* Encodings of words and terms: ORVEK_TERMS_UTF8 (a character is a code point; the bytes of
 * lone surrogates as Python's "surrogatepass" writes them are one too) or ORVEK_TERMS_GBK
 * (a character is a lead byte 0x81-0xFE with the byte after it, or one other byte: what
 * the library reads). No byte is refused: a byte that starts no character of the encoding
 * is one. Words whose characters all have a GBK form give the same terms in both. */
enum { ORVEK_TERMS_UTF8 = 0, ORVEK_TERMS_GBK = 1 };

/* The terms of `documents` documents under a scheme, all in one call: the words, then
 * the character n-grams of the words written together (running across words), the
 * marked ends and the length terms the scheme asks for, as client/term_scheme.h builds
 * them. Document d has document_words[d] words, taken in turn from `word_count` words;
 * word k is word_lengths[k] bytes of `words` (`length` bytes: the words one after
 * another, without separators). The result, *terms, is one block to free with
 * orvek_free: term_counts[d] terms of document d, after those of the documents before
 * it, `count` in all; term k is term_lengths[k] bytes of `text` (`length` bytes: the
 * terms one after another, each followed by a NUL byte, so that a term is a C string
 * when no word holds a NUL). ORVEK_ERROR with a message for a scheme
 * orvek_term_scheme_text refuses, an encoding of neither kind, lengths and counts that
 * do not add up to `length` and `word_count`, or a bad argument. */
typedef struct {
    size_t documents;
    const size_t* term_counts;
    size_t count;
    const size_t* term_lengths;
    const char* text;
    size_t length;
} orvek_terms;
int orvek_term_scheme_terms(const orvek_term_scheme* scheme, int encoding, const char* words, size_t length,
                            const size_t* word_lengths, size_t word_count, const size_t* document_words,
                            size_t documents, orvek_terms** terms, char* message, size_t message_size);

/* Frees what the calls above return (NULL is fine). */
void orvek_free(void* result);

/* The conversions of the orvek-nlp program, many lines at once on `threads` threads
 * (output in input order). A job is made for one task; orvek_lines_convert takes lines of
 * UTF-8 text, each ended by '\n' (the line's own end taken off), and gives one output line
 * per input line, each ended by '\n', byte for byte what orvek-nlp writes. A line that
 * cannot be converted (not UTF-8, a NUL byte) gets the program's stand-in and a problem:
 * *problems lists "LINE_INDEX<TAB>MESSAGE\n" (0-based index within the call), or is NULL.
 * Free *output and *problems with orvek_free. */
typedef struct orvek_lines orvek_lines;
enum { ORVEK_LINES_JSON = 0, ORVEK_LINES_BRACKETED = 1, ORVEK_LINES_PLAIN = 2 };
int orvek_lines_open_tag(const char* dir, int names, int times, int numbers, int format, orvek_lines** job,
                         char* message, size_t message_size);
/* top: the k most probable classes in json output ("top"), 0 for none. */
int orvek_lines_open_classify(const char* dir, int format, int top, orvek_lines** job, char* message,
                              size_t message_size);
void orvek_lines_close(orvek_lines* job);
int orvek_lines_convert(orvek_lines* job, const char* lines, size_t length, int threads, char** output,
                        size_t* output_length, char** problems, char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
