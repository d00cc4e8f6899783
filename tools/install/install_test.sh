#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed tree as a user would:
# a tiny C program built with pkg-config and with find_package, the installed programs
# (with their default resources when the source tree has them) and the Python package.
# Usage: install_test.sh BUILD_DIR NER_RESOURCES CLASSIFIER_RESOURCES SOURCE_RESOURCES
set -euo pipefail
build=$1 ner=$2 classifier=$3 bundled=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install"; }
for f in include/ne_tagger/ne_tagger.h include/doc_classifier/doc_classifier.h include/pybridge/pybridge.h \
         bin/ner-tag bin/doc-classify bin/orvek-nlp lib/libne_tagger.so lib/libdoc_classifier.so lib/liborvek_pybridge.so \
         lib/liborvek_core.so lib/pkgconfig/ne_tagger.pc lib/pkgconfig/doc_classifier.pc \
         lib/pkgconfig/orvek_pybridge.pc lib/cmake/orvek_nlp/orvek_nlpConfig.cmake; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
# Nothing from the build's internals: no static libraries, no test programs.
extra=$(cd "$prefix" && find . -name '*.a' -o -name '*_tests' -o -name 'make_*')
[ -z "$extra" ] || fail "installed build internals: $extra"

# The classifier writes next to its resources: give the C program a scratch copy.
mkdir "$work/classifier"
cp "$classifier/Source.dat" "$classifier/SVMModel" "$work/classifier/"
cat > "$work/hello.c" <<'C'
#include <stdio.h>
#include <string.h>
#include "ne_tagger/ne_tagger.h"
#include "doc_classifier/doc_classifier.h"

int main(int argc, char** argv) {
    /* 李明/nh 到/v 上海/ns and the words 比赛 球队, in GBK */
    const char* sentence = "\xC0\xEE\xC3\xF7/nh \xB5\xBD/v \xC9\xCF\xBA\xA3/ns";
    const char* words[] = {"\xB1\xC8\xC8\xFC", "\xC7\xF2\xB6\xD3"};
    char out[256];
    void* recogniser;
    void* classifier;
    if (argc != 3 || !loadResource(argv[1]) || !LoadSource(argv[2])) return 2;
    recogniser = CreateNErecoger();
    NERtestingN(recogniser, sentence, out, sizeof out, 1);
    printf("%s\n", out);
    ReleaseNErecoger(recogniser);
    classifier = CreateClassifier();
    if (ClassificationN(classifier, words, 2, out, sizeof out) <= 0) return 3;
    printf("%s\n", out);
    releaseClassifier(classifier);
    return 0;
}
C
expected=$(printf '[李明/nh]Nh 到/v [上海/ns]Ns \n体育' | iconv -f UTF-8 -t GBK)

# pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -Wall -Werror -o "$work/hello" "$work/hello.c" $(pkg-config --cflags --libs ne_tagger doc_classifier) \
  || fail "building against pkg-config"
got=$(LD_LIBRARY_PATH=$prefix/lib "$work/hello" "$ner" "$work/classifier/") || fail "running the pkg-config build"
[ "$got" = "$expected" ] || fail "pkg-config build printed: $(printf '%s' "$got" | iconv -f GBK -t UTF-8)"
pkg-config --exists orvek_pybridge || fail "orvek_pybridge.pc"

# find_package
mkdir "$work/cmake-host"
cat > "$work/cmake-host/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.18)
project(hello C)
find_package(orvek_nlp REQUIRED)
add_executable(hello ../hello.c)
target_link_libraries(hello PRIVATE orvek_nlp::ne_tagger orvek_nlp::doc_classifier)
CM
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" > "$work/host.log" 2>&1 \
  && cmake --build "$work/cmake-host/build" >> "$work/host.log" 2>&1 || { cat "$work/host.log"; fail "find_package build"; }
got=$("$work/cmake-host/build/hello" "$ner" "$work/classifier/") || fail "running the find_package build"
[ "$got" = "$expected" ] || fail "find_package build printed something else"

# The installed programs find their libraries by themselves (no LD_LIBRARY_PATH).
"$prefix/bin/ner-tag" --help > /dev/null || fail "installed ner-tag --help"
got=$(echo '李明/nh 到/v' | "$prefix/bin/ner-tag" --resources "$ner" --format bracketed)
[ "$got" = "[李明/nh]Nh 到/v " ] || fail "installed ner-tag printed: $got"
got=$(echo '比赛 球队' | "$prefix/bin/doc-classify" --resources "$classifier")
[ "$got" = "体育" ] || fail "installed doc-classify printed: $got"
got=$(echo '李明/nh 到/v' | "$prefix/bin/orvek-nlp" tag --input segmented --resources "$ner" --format bracketed) \
  || fail "installed orvek-nlp"
[ "$got" = "[李明/nh]Nh 到/v " ] || fail "installed orvek-nlp printed: $got"
got=$(echo '比赛 球队' | "$prefix/bin/orvek-nlp" classify --input words --format plain --resources "$classifier")
[ "$got" = "体育" ] || fail "installed orvek-nlp classify printed: $got"
# ... and the default resources when the source tree has them.
if [ -e "$bundled/ner/MEneBIO" ]; then
  echo '李明/nh 到/v 上海/ns' | "$prefix/bin/ner-tag" > /dev/null || fail "installed ner-tag with its default resources"
fi
if [ -e "$bundled/classifier/SVMModel" ]; then
  echo '比赛 球队' | "$prefix/bin/doc-classify" > /dev/null || fail "installed doc-classify with its default resources"
  [ ! -e "$prefix/share/orvek_nlp/resources/classifier/SVMTestFile.dat" ] || fail "hand-off file installed or written"
fi

# orvek_core finds its bundled tagger resources next to where it is installed: the bridge
# from the installed tree, with no environment variables, tags a sentence.
if [ -e "$bundled/ner/MEneBIO" ]; then
  cat > "$work/bridge.c" <<'C'
#include <stdio.h>
#include "pybridge/pybridge.h"

int main(void) {
    /* 李明/nh 到/v 上海/ns, in GBK */
    if (CreateDOMFromString("\xC0\xEE\xC3\xF7/nh \xB5\xBD/v \xC9\xCF\xBA\xA3/ns\n") != 0 || NER() != 0) return 2;
    for (int w = 0; w < CountWordInSentence(0); ++w) printf("%s ", GetNE(w));
    printf("\n");
    return 0;
}
C
  cc -Wall -Werror -o "$work/bridge" "$work/bridge.c" $(pkg-config --cflags --libs orvek_pybridge) \
    -Wl,-rpath,"$prefix/lib" || fail "building against the installed bridge"
  got=$(cd "$work" && env -u ORVEK_NER_RESOURCES -u ORVEK_CLASSIFIER_RESOURCES "$work/bridge" 2>&1) \
    || fail "the installed bridge with the bundled resources: $got"
  case "$got" in S-Nh\ O\ S-Ns*) ;; *) fail "the installed bridge tagged: $got" ;; esac
  # They are the installed ones, not the source tree's: without them it names where it looked.
  installed_ner=$(realpath "$prefix/share/orvek_nlp/resources")/ner
  mv "$installed_ner" "$work/ner-moved"
  got=$(cd "$work" && env -u ORVEK_NER_RESOURCES -u ORVEK_CLASSIFIER_RESOURCES "$work/bridge" 2>&1) && fail "tagged without resources"
  mv "$work/ner-moved" "$installed_ner"
  looked="$(realpath "$prefix/lib")/../share/orvek_nlp/resources/ner"
  [ "$got" = "orvek_core: tagger resources could not be loaded from $looked: no tagger resources: $looked is not a directory" ] \
    || fail "the installed bridge looked elsewhere: $got"
fi

# The Python package from the installed tree.
python_dir=$(cd "$prefix" && ls -d lib/python3*/dist-packages 2>/dev/null | head -1)
[ -n "$python_dir" ] || fail "the Python package was not installed"
got=$(cd "$work" && PYTHONPATH=$prefix/$python_dir /usr/bin/python3 -c '
import sys, orvek_nlp
print(orvek_nlp.Tagger(resources=sys.argv[1], format="bracketed").tag("李明/nh 到/v"))
print(orvek_nlp.Classifier(resources=sys.argv[2]).classify(["比赛", "球队"]))
print(orvek_nlp.__file__.startswith(sys.argv[3]))' "$ner" "$classifier" "$prefix") || fail "installed Python package"
[ "$got" = "$(printf '[李明/nh]Nh 到/v \n体育\nTrue')" ] || fail "installed Python package printed: $got"
echo "install tree OK"
