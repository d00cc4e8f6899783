"""Settings compared by cross-validation (train_classifier.py --screen): five folds by the
MD5 of the headline text, the library's vectors from each fold's training part, and the
accuracy of the per-class scores' top class with the weights as the model file stores them
(no probability fit)."""
import hashlib
import os
import shutil

from orvek_nlp import terms as term_scheme  # the package's one term builder

from .corpus import gbk_documents, segment
from .learners import fit_linear
from .svm_model import stored_weights
from .tools import read_vectors
from .vocabulary import build_tables, parse_cut


def parse_candidates(text):
    """"1-2:2:0.5,1,2;1-3:3:1:cs" -> [(scheme, min_df, [C...], learner)]; "0" as n-gram
    range: words, "1-3e2": n-grams 1-3 with the marked ends 1-2, "1-3e1L1/3/6": and the
    length terms of divisors 1, 3 and 6; the learner "ovr" (default) or another of
    learners.fit_linear's."""
    candidates = []
    for item in text.split(";"):
        ngrams, min_df, cs, *learner = item.split(":")
        if ngrams == "0":
            scheme = term_scheme.WORDS
        else:
            ngrams, _, lengths = ngrams.partition("L")
            ngrams, _, ends = ngrams.partition("e")
            low, high = ngrams.split("-")
            scheme = term_scheme.TermScheme(int(low), int(high), int(ends or 0),
                                            tuple(int(d) for d in lengths.split("/")) if lengths else ())
        candidates.append((scheme, min_df, [float(c) for c in cs.split(",")], learner[0] if learner else "ovr"))
    return candidates


def screen(tools, texts, labels, names, candidates, work, folds, step=0.0):
    """Mean accuracy over MD5-bucket folds of each candidate (scheme, min_df, C): the library's
    vectors (clf-vectors) and the top class of the per-class scores with the weights as the
    model file stores them (multiples of `step`, see svm_model.write_linear_model), without the
    probability fit (a quick look; the chosen setting is then evaluated through
    Classification)."""
    import numpy as np
    buckets = [int(hashlib.md5(t.encode("utf-8")).hexdigest()[:8], 16) % 10 for t in texts]
    segmented = {}
    matrices = {}   # (scheme, min_df) -> per fold (x_train, y_train, x_dev, y_dev, vocabulary size)
    for scheme, min_df, cs, learner in candidates:
        if scheme not in segmented:
            segmented[scheme] = segment(texts, scheme)
        words = segmented[scheme]
        results = {c: [] for c in cs}
        if (scheme, min_df) not in matrices:
            matrices[(scheme, min_df)] = fold_matrices(tools, words, labels, names, buckets, scheme, min_df,
                                                       work, folds)
        for x_train, y_train, x_dev, y_dev, n_terms in matrices[(scheme, min_df)]:
            for c in cs:
                model = fit_linear(x_train, y_train, c, learner)
                scores = np.asarray(x_dev @ stored_weights(model, step).T) + model.intercept_
                results[c].append(float(np.mean(model.classes_[np.argmax(scores, axis=1)] == y_dev)))
        for c in cs:
            row = (scheme.text() + ("" if learner == "ovr" else " (%s)" % learner), min_df, c, n_terms,
                   " ".join("%.2f" % (100 * a) for a in results[c]), 100 * float(np.mean(results[c])))
            print("| %s | %s | %g | %d | %s | %.2f %% |" % row, flush=True)


def fold_matrices(tools, words, labels, names, buckets, scheme, min_df, work, folds):
    """For each screening fold the library's training and held-out vectors (vocabulary and
    weights from the fold's training part): (x_train, y_train, x_dev, y_dev, terms)."""
    out = []
    for fold in folds:
        held = [b in fold for b in buckets]
        train = [(w, l) for w, l, h in zip(words, labels, held) if not h]
        dev = [(w, l) for w, l, h in zip(words, labels, held) if h]
        directory = os.path.join(work, "screen")
        shutil.rmtree(directory, ignore_errors=True)
        tables = build_tables(gbk_documents(train, scheme), names, *parse_cut(min_df))
        os.makedirs(directory)
        term_scheme.write_scheme(directory, scheme)
        tools.write_source(tables, directory)
        tools.libsvm_lines(directory, train, os.path.join(directory, "train.svm"))
        tools.libsvm_lines(directory, dev, os.path.join(directory, "dev.svm"))
        x_train, y_train = read_vectors(os.path.join(directory, "train.svm"), len(tables["terms"]))
        x_dev, y_dev = read_vectors(os.path.join(directory, "dev.svm"), len(tables["terms"]))
        out.append((x_train, y_train, x_dev, y_dev, len(tables["terms"])))
    return out
