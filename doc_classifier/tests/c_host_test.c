/* A plain C host: compiles doc_classifier.h as C and classifies a sports document of the
 * fixture through ClassificationN. Usage: c_host_test FIXTURE_DIR/ SCRATCH_DIR/ */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "doc_classifier/doc_classifier.h"

/* Copies the fixture to a scratch directory, then drives the C interface from LoadSource to
   releasesource and compares the answer. Classification writes its test and result files beside
   the loaded Source.dat, so working on a copy leaves the fixture unchanged. The exit code tells
   which stage failed. */
static int copyFile(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(to, "wb");
    char buffer[4096];
    size_t got;
    if (!in || !out) return 0;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, got, out);
    fclose(in);
    return fclose(out) == 0;
}

int main(int argc, char** argv) {
    char from[1024], to[1024], out[64];
    const char* names[] = {"Source.dat", "SVMModel"};
    const char* words[] = {"\xB1\xC8\xC8\xFC" /* 比赛 */, "\xC7\xF2\xB6\xD3" /* 球队 */};
    const char* sports = "\xCC\xE5\xD3\xFD"; /* 体育 */
    int i, length;
    void* classifier;
    if (argc != 3) return 2;
    for (i = 0; i < 2; ++i) {
        /* Plain concatenation, so both directory arguments must end with a separator. */
        snprintf(from, sizeof from, "%s%s", argv[1], names[i]);
        snprintf(to, sizeof to, "%s%s", argv[2], names[i]);
        if (!copyFile(from, to)) return 3;
    }
    if (!LoadSource(argv[2])) return 4;
    classifier = CreateClassifier();
    length = ClassificationN(classifier, words, 2, out, sizeof out);
    releaseClassifier(classifier);
    releasesource();
    /* The returned length counts bytes without the NUL: 体育 is two GBK characters, so 4. */
    if (length != (int)strlen(sports) || strcmp(out, sports) != 0) {
        fprintf(stderr, "unexpected result (%d): %s\n", length, out);
        return 1;
    }
    return 0;
}
