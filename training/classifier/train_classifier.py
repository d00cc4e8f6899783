"""Builds the classifier resources (Source.dat and SVMModel) from the headline corpus.

The command line of the trainer; the steps live in the modules of this directory (the
package `classifier`, see its __init__):

1. corpus: read the headlines ("headline<TAB>class id") and the class list that names the
   ids in order; segment every headline natively (jieba's cuts) as the term scheme asks
   (orvek_nlp.terms.segment) and keep the words that GBK can encode; the terms are the
   words plus the character n-grams of the scheme (orvek_nlp.terms.build_all_terms: the
   C++ term builder every host uses, all headlines in one call).
2. corpus: put a headline in the development split when the MD5 of its text falls in
   bucket 0 of 10, so repeated headlines always land on the same side.
3. vocabulary: from the training documents choose the vocabulary (document frequency and
   byte-length cut), the term weights (BM25 inverse document frequency), the merge table
   (spelling variants such as full-width or upper-case letters counted under one term) and
   the average document length; tools: write Source.dat with clf-vectors, which uses the
   library's own writer, and TermScheme.txt beside it.
4. tools, learners: compute the training vectors with clf-vectors (the library's term
   building and weighting code) and train, per class against the rest, a linear SVM on the
   features scaled by the class's naive Bayes log-count ratios (NB-SVM) plus a plain linear
   SVM (LinearSVC) on the features themselves; the class's scores are their sum (see
   fit_linear and NaiveBayesPlusSVM).
5. svm_model, sigmoid: write them as a LIBSVM linear model the library reads like any
   other: one support vector per class holding its weight vector, so the pairwise decision
   value of classes i and j is (w_i - w_j).x + b_i - b_j; the pairwise probability sigmoids
   (probA, probB) are fitted the way svm-train -b 1 fits them, on decision values of 5-fold
   cross-validation. The weights are stored as whole multiples of a small step (short
   integers, the smallest weights left out), and the terms without any weight lose their
   merge record in Source.dat (vocabulary.drop_unweighted_merges; they still count in a
   document's length and normalisation).
6. vocabulary: name the classes in the order of the trained model's own label list: class
   number k of the result file is the k-th label of the model, so labelTable record k gets
   its name (label_table). resources.train_resources runs steps 3 to 6 for one directory.
7. evaluation: evaluate on the development split through the library's Classification
   export (clf-classify), next to LinearSVC baselines on TF-IDF of words, characters and
   both.

`main` runs the evaluation on the split and then trains the shipped resources on all
headlines; --screen compares settings by cross-validation instead (screening).
Everything is deterministic: the same corpus gives the same bytes.
"""
import argparse
import os
import shutil
import sys
import time

# The package `classifier` is this directory: its parent goes on the path. Importing it
# sets one BLAS thread before numpy starts (see its __init__).
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from classifier import ROOT  # noqa: E402
from classifier.corpus import is_dev, read_class_names, read_corpus, segment  # noqa: E402
from classifier.evaluation import baselines, format_table, score  # noqa: E402
from classifier.resources import DEFAULT_PARAMS, describe, train_resources  # noqa: E402
from classifier.screening import parse_candidates, screen  # noqa: E402
from classifier.tools import Tools  # noqa: E402
from orvek_nlp import terms as term_scheme  # noqa: E402  (the package's one term builder)


def log(message):
    print(message, file=sys.stderr, flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpora", "thucnews"))
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "classifier-training"))
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "classifier"))
    parser.add_argument("--eval-only", action="store_true", help="evaluate on the split, do not write --out")
    parser.add_argument("--no-baselines", action="store_true", help="skip the LinearSVC baselines")
    parser.add_argument("--screen", metavar="CANDIDATES",
                        help="compare settings by cross-validation instead of training: "
                             "'NGRAMS:MIN_DF:C,C,...;...', NGRAMS like 1-2 or 0 for words only")
    parser.add_argument("--scheme", help="term scheme instead of the chosen one, e.g. 'words+chars 1-2'")
    parser.add_argument("--cut", help="vocabulary cut instead of the chosen one: a document-frequency cut "
                                      "like 3, or as in --screen (see parse_cut)")
    parser.add_argument("--learner", help="learner instead of the chosen one (see fit_linear)")
    parser.add_argument("--c", type=float, help="C instead of the chosen one")
    parser.add_argument("--step", type=float,
                        help="weight step of the model file instead of the chosen one (0: 7 significant digits); "
                             "--screen scores the weights so stored")
    parser.add_argument("--folds", default="0,1;2,3;4,5;6,7;8,9",
                        help="MD5 buckets (of 10) held out by each screening fold")
    args = parser.parse_args(argv)

    needed = [os.path.join(args.corpus, name) for name in ("class.txt", "train.txt")]
    unreadable = [path for path in needed if not os.access(path, os.R_OK)]
    if unreadable:
        sys.exit("train-classifier: cannot read %s (give --corpus DIR, a directory with class.txt and train.txt)"
                 % " and ".join(unreadable))
    tools = Tools(args.bin)
    names = read_class_names(os.path.join(args.corpus, "class.txt"))
    corpus = read_corpus(os.path.join(args.corpus, "train.txt"))
    texts = [text for text, _ in corpus]
    labels = [label for _, label in corpus]
    if args.screen:
        folds = [{int(b) for b in fold.split(",")} for fold in args.folds.split(";")]
        print("| terms | min df | C | vocabulary (last fold) | fold accuracies | mean |")
        print("| --- | ---: | ---: | ---: | --- | ---: |")
        step = DEFAULT_PARAMS["step"] if args.step is None else args.step
        screen(tools, texts, labels, names, parse_candidates(args.screen), args.work, folds, step)
        return 0

    params = dict(DEFAULT_PARAMS)
    if args.scheme:
        params["scheme"] = term_scheme.parse_scheme(args.scheme)
    if args.cut is not None:
        params["cut"] = args.cut
    if args.learner is not None:
        params["learner"] = args.learner
    if args.c is not None:
        params["c"] = args.c
    if args.step is not None:
        params["step"] = args.step
    start = time.time()
    words = segment(texts, params["scheme"])
    log("segmented %d headlines in %.0f s" % (len(corpus), time.time() - start))
    docs = list(zip(words, labels))
    dev_mask = [is_dev(text) for text in texts]
    train_docs = [d for d, dev in zip(docs, dev_mask) if not dev]
    dev_docs = [d for d, dev in zip(docs, dev_mask) if dev]

    timings = {}
    if not args.eval_only:
        directory = os.path.join(args.work, "all")
        shutil.rmtree(directory, ignore_errors=True)
        start = time.time()
        tables = train_resources(tools, docs, names, params, directory)
        timings["all"] = time.time() - start
        os.makedirs(args.out, exist_ok=True)
        files = ("Source.dat", "SVMModel", term_scheme.SCHEME_FILE)
        for name in files:
            shutil.copyfile(os.path.join(directory, name), os.path.join(args.out, name))
        sizes = [os.path.getsize(os.path.join(args.out, n)) for n in files]
        weighted = sum(1 for _, _, key in tables["terms"] if key is not None)
        shipped = ("shipped in %s: trained on all %d headlines in %.0f s (after segmentation); %d terms (%d with a "
                   "model weight), average length %.3f; %s bytes, %d together (%.2f MB); class order %s" % (
                       args.out, len(docs), timings["all"], len(tables["terms"]), weighted, tables["average"],
                       ", ".join("%s %d" % (n, b) for n, b in zip(files, sizes)), sum(sizes), sum(sizes) / 1e6,
                       " ".join(tables["labels"][1:])))
        log(shipped)

    directory = os.path.join(args.work, "dev")
    shutil.rmtree(directory, ignore_errors=True)
    start = time.time()
    train_resources(tools, train_docs, names, params, directory)
    timings["dev"] = time.time() - start
    gold = [names[label] for _, label in dev_docs]
    rows = [("ours: Source.dat + SVMModel via Classification", score(tools.answers(directory, dev_docs), gold))]
    if not args.no_baselines:
        start = time.time()
        train_texts = [t for t, dev in zip(texts, dev_mask) if not dev]
        dev_texts = [t for t, dev in zip(texts, dev_mask) if dev]
        for name, answers in baselines(train_texts, dev_texts, [label for _, label in train_docs], names):
            rows.append((name, score(answers, gold)))
        timings["baselines"] = time.time() - start
    print(format_table(rows, len(train_docs), len(dev_docs)))
    print()
    print(describe(params))
    print("training on the split took %.0f s after segmentation%s" % (
        timings["dev"], " (baselines %.0f s)" % timings["baselines"] if "baselines" in timings else ""))
    if not args.eval_only:
        print(shipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
