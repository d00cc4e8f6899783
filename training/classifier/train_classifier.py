"""Builds the classifier resources (Source.dat and SVMModel) from the headline corpus.

The corpus has one headline a line, "headline<TAB>class id", and a class list that names
the ids in order. The steps:

1. Segment every headline with jieba (search-engine mode) and keep the words that GBK can encode.
2. Put a headline in the development split when the MD5 of its text falls in bucket 0 of
   10, so repeated headlines always land on the same side.
3. From the training documents choose the vocabulary (document frequency and byte-length
   cut), the term weights (BM25 inverse document frequency), the merge table (spelling
   variants such as full-width or upper-case letters counted under one term) and the
   average document length, and write Source.dat with clf-vectors, which uses the
   library's own writer.
4. Compute the training vectors with clf-vectors (the library's weighting code) and train
   with svm-train -b 1.
5. Name the classes in the order of the trained model's own label list: class number k of
   the result file is the k-th label of the model, so labelTable record k gets its name.
6. Evaluate on the development split through the library's Classification export
   (clf-classify), next to a LinearSVC on TF-IDF of the same words.

`main` runs the evaluation on the split and then trains the shipped resources on all
headlines. Everything is deterministic: the same corpus gives the same bytes.
"""
import argparse
import collections
import hashlib
import logging
import math
import os
import shutil
import subprocess
import sys
import time
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Chinese names of the corpus's classes (class.txt gives the English ones in id order).
CHINESE_NAMES = {
    "finance": "财经", "realty": "房产", "stocks": "股票", "education": "教育", "science": "科技",
    "society": "社会", "politics": "时政", "sports": "体育", "game": "游戏", "entertainment": "娱乐",
}
NULL_LABEL = "NULL"
TERM_BYTES = 29     # longest vocabulary term the file can hold
KEY_BYTES = 9       # longest counting key
LABEL_BYTES = 9     # longest label name
TOO_SHORT = "文本内容太短或无效，不能确定类别"

# Chosen on the development split (see README, "Classifier resources").
DEFAULT_PARAMS = {"min_df": 1, "kernel": 0, "c": 1.0, "gamma": 0.0, "eps": 0.1}


def log(message):
    print(message, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- corpus and words

def read_class_names(path):
    """Chinese label names in class-id order, from the English class list."""
    with open(path, encoding="utf-8") as f:
        english = [line.strip() for line in f if line.strip()]
    names = []
    for name in english:
        if name not in CHINESE_NAMES:
            raise ValueError("unknown class name %r in %s" % (name, path))
        names.append(CHINESE_NAMES[name])
    for name in names:
        if len(name.encode("gbk")) > LABEL_BYTES:
            raise ValueError("label name %s is longer than %d GBK bytes" % (name, LABEL_BYTES))
    return names


def read_corpus(path):
    """(headline, class id) pairs in file order."""
    docs = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            text, sep, label = line.rpartition("\t")
            if not sep:
                raise ValueError("%s:%d: expected headline<TAB>label" % (path, number))
            docs.append((text, int(label)))
    return docs


def gbk_words(tokens):
    """The tokens as GBK byte strings, without blanks and without what GBK cannot encode."""
    words = []
    for token in tokens:
        token = token.strip()
        if not token or any(ch.isspace() for ch in token):
            continue
        try:
            words.append(token.encode("gbk"))
        except UnicodeEncodeError:
            continue
    return words


def segment(texts):
    """Each text as its list of GBK words: jieba's search-engine mode, which gives the words
    of the default mode and, for a long word, also the dictionary words inside it."""
    import jieba
    jieba.setLogLevel(logging.WARNING)
    tokenizer = jieba.Tokenizer()
    tokenizer.initialize()
    return [gbk_words(tokenizer.lcut_for_search(text)) for text in texts]


def is_dev(text, buckets=10):
    return int(hashlib.md5(text.encode("utf-8")).hexdigest()[:8], 16) % buckets == 0


# ---------------------------------------------------------------- tables

def variant_key(word):
    """Spelling-variant form of a GBK word: compatibility forms folded, letters lower-case."""
    return unicodedata.normalize("NFKC", word.decode("gbk")).lower()


def build_tables(docs, names, min_df):
    """Source.dat contents for the training documents [(words, label)].

    Returns a dict with 'terms' [(term, weight, key)] in feature-number order, 'labels'
    (record 0 is NULL) and 'average'. A term's key is b"" (its own number) or the spelling
    variant it is counted under.
    """
    df = collections.Counter()
    for words, _ in docs:
        df.update(set(words))
    kept = [w for w, n in df.items() if n >= min_df and len(w) <= TERM_BYTES]
    # Most frequent terms first, ties in byte order: a stable numbering.
    kept.sort(key=lambda w: (-df[w], w))
    n_docs = len(docs)
    weight = {w: math.log(1 + (n_docs - df[w] + 0.5) / (df[w] + 0.5)) for w in kept}

    # Spelling variants: the byte-wise smallest member of a group is the counting term, so
    # the feature walk (in byte order) always meets it before the terms merged onto it.
    groups = collections.defaultdict(list)
    for w in kept:
        groups[variant_key(w)].append(w)
    key = {w: b"" for w in kept}
    for members in groups.values():
        if len(members) < 2:
            continue
        head = min(members)
        if len(head) > KEY_BYTES:
            continue
        for w in members:
            if w != head:
                key[w] = head

    vocabulary = set(kept)
    occurrences = sum(sum(1 for w in words if w in vocabulary) for words, _ in docs)
    return {
        "terms": [(w, weight[w], key[w]) for w in kept],
        "labels": [NULL_LABEL] + list(names),
        "average": occurrences / n_docs if n_docs else 0.0,
    }


def label_table(model_path, names):
    """Label records for a trained model: record 0 NULL, record k the k-th label of the
    model's own label list (the order of the class probabilities in the result file)."""
    with open(model_path, "rb") as f:
        for raw in f:
            fields = raw.split()
            if fields and fields[0] == b"label":
                return [NULL_LABEL] + [names[int(v)] for v in fields[1:]]
            if fields and fields[0] == b"SV":
                break
    raise ValueError("%s has no label line (was it trained as a classifier?)" % model_path)


def write_tables_text(path, tables):
    """The table text that `clf-vectors source` turns into Source.dat."""
    with open(path, "wb") as f:
        f.write(b"average\t%s\n" % repr(float(tables["average"])).encode())
        for name in tables["labels"]:
            f.write(b"label\t" + name.encode("gbk") + b"\n")
        for term, weight, key in tables["terms"]:
            f.write(b"term\t" + term + b"\t" + repr(float(weight)).encode() + b"\t" + key + b"\n")


def write_docs(path, docs):
    with open(path, "wb") as f:
        for words, label in docs:
            f.write(b"%d\t" % label + b" ".join(words) + b"\n")


# ---------------------------------------------------------------- tools

class Tools:
    def __init__(self, bin_dir):
        self.vectors = os.path.join(bin_dir, "clf-vectors")
        self.classify = os.path.join(bin_dir, "clf-classify")
        for tool in (self.vectors, self.classify):
            if not os.access(tool, os.X_OK):
                raise FileNotFoundError("%s is missing: build the project first" % tool)
        self.svm_train = shutil.which("svm-train") or "/usr/bin/svm-train"

    def write_source(self, tables, directory):
        os.makedirs(directory, exist_ok=True)
        text = os.path.join(directory, "tables.txt")
        write_tables_text(text, tables)
        subprocess.run([self.vectors, "source", text, os.path.join(directory, "Source.dat")], check=True)
        os.remove(text)

    def libsvm_lines(self, directory, docs, out_path):
        docs_path = out_path + ".docs"
        write_docs(docs_path, docs)
        subprocess.run([self.vectors, "vectors", directory + os.sep, docs_path, out_path], check=True)
        os.remove(docs_path)

    def train(self, train_path, model_path, params, probability=True):
        args = ["nice", "-n", "10", self.svm_train, "-q", "-m", "400", "-t", str(params["kernel"]),
                "-c", repr(params["c"]), "-e", repr(params["eps"])]
        if params["kernel"] != 0:
            args += ["-g", repr(params["gamma"])]
        if probability:
            args += ["-b", "1"]
        subprocess.run(args + [train_path, model_path], check=True, stdout=subprocess.DEVNULL)

    def answers(self, directory, docs):
        docs_path = os.path.join(directory, "eval.docs")
        out_path = os.path.join(directory, "eval.answers")
        write_docs(docs_path, docs)
        subprocess.run([self.classify, directory + os.sep, docs_path, out_path], check=True)
        with open(out_path, "rb") as f:
            answers = [line.rstrip(b"\n").decode("gbk") for line in f]
        for name in ("eval.docs", "eval.answers", "SVMTestFile.dat", "resultFile.dat"):
            path = os.path.join(directory, name)
            if os.path.exists(path):
                os.remove(path)
        return answers


def train_resources(tools, docs, names, params, directory):
    """Source.dat and SVMModel for docs [(words, label)] in `directory`."""
    tables = build_tables(docs, names, params["min_df"])
    tools.write_source(tables, directory)
    svm_path = os.path.join(directory, "train.svm")
    tools.libsvm_lines(directory, docs, svm_path)
    # Documents without a vocabulary word give no vector and teach the model nothing.
    with open(svm_path, "rb") as f:
        lines = [line for line in f if b":" in line]
    with open(svm_path, "wb") as f:
        f.writelines(lines)
    model = os.path.join(directory, "SVMModel")
    tools.train(svm_path, model, params)
    os.remove(svm_path)
    tables["labels"] = label_table(model, names)
    tools.write_source(tables, directory)
    return tables


# ---------------------------------------------------------------- evaluation

def score(answers, gold_names):
    """Accuracy of the first name, share with the gold name among the shown ones, share of
    two-label answers, share without a category."""
    n = len(gold_names)
    first = shown = two = none = 0
    for answer, gold in zip(answers, gold_names):
        parts = answer.split(" or ") if answer and answer != TOO_SHORT else []
        if not parts:
            none += 1
            continue
        first += parts[0] == gold
        shown += gold in parts
        two += len(parts) == 2
    return {"accuracy": first / n, "in_answer": shown / n, "two_label": two / n, "no_answer": none / n}


def baseline_answers(train_docs, test_docs, names):
    """A LinearSVC on TF-IDF of the same words."""
    from sklearn.feature_extraction.text import TfidfVectorizer
    from sklearn.svm import LinearSVC
    vectorizer = TfidfVectorizer(analyzer=lambda words: words, sublinear_tf=True)
    x_train = vectorizer.fit_transform([w for w, _ in train_docs])
    model = LinearSVC(C=1.0, random_state=0)
    model.fit(x_train, [label for _, label in train_docs])
    return [names[label] for label in model.predict(vectorizer.transform([w for w, _ in test_docs]))]


def format_table(rows, n_train, n_dev):
    lines = [
        "development split: %d training headlines, %d held-out headlines" % (n_train, n_dev),
        "",
        "| system | accuracy | gold among shown labels | two-label answers | no category |",
        "| --- | ---: | ---: | ---: | ---: |",
    ]
    for name, s in rows:
        lines.append("| %s | %.2f %% | %.2f %% | %.2f %% | %.2f %% |" % (
            name, 100 * s["accuracy"], 100 * s["in_answer"], 100 * s["two_label"], 100 * s["no_answer"]))
    return "\n".join(lines)


def describe(params):
    text = "SVM kernel %s, C %g, stopping tolerance %g" % (
        {0: "linear", 2: "RBF"}.get(params["kernel"], params["kernel"]), params["c"], params["eps"])
    if params["kernel"] != 0:
        text += ", gamma %g" % params["gamma"]
    return text + ", vocabulary: terms of at most %d bytes in >= %d training headlines" % (TERM_BYTES,
                                                                                        params["min_df"])


def tune(tools, train_docs, dev_docs, names, candidates, work):
    """Dev accuracy of each candidate from svm-train without probabilities (a quick look
    at kernel and C; the chosen setting is then evaluated in full)."""
    rows = []
    for params in candidates:
        directory = os.path.join(work, "tune")
        shutil.rmtree(directory, ignore_errors=True)
        tables = build_tables(train_docs, names, params["min_df"])
        tools.write_source(tables, directory)
        train_path = os.path.join(directory, "train.svm")
        dev_path = os.path.join(directory, "dev.svm")
        tools.libsvm_lines(directory, train_docs, train_path)
        tools.libsvm_lines(directory, dev_docs, dev_path)
        start = time.time()
        model = os.path.join(directory, "model")
        tools.train(train_path, model, params, probability=False)
        elapsed = time.time() - start
        out = subprocess.run(["svm-predict", dev_path, model, os.path.join(directory, "pred")],
                             check=True, capture_output=True, text=True).stdout.strip()
        rows.append((describe(params), len(tables["terms"]), out, elapsed))
        log("tune: %s: %d terms, %s (%.0f s)" % rows[-1])
    return rows


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpora", "thucnews"))
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "classifier-training"))
    parser.add_argument("--out", default=os.path.join(ROOT, "resources", "classifier"))
    parser.add_argument("--eval-only", action="store_true", help="evaluate on the split, do not write --out")
    parser.add_argument("--tune", action="store_true", help="compare a few kernels and C values on the split")
    args = parser.parse_args(argv)

    tools = Tools(args.bin)
    names = read_class_names(os.path.join(args.corpus, "class.txt"))
    corpus = read_corpus(os.path.join(args.corpus, "train.txt"))
    start = time.time()
    words = segment([text for text, _ in corpus])
    log("segmented %d headlines in %.0f s" % (len(corpus), time.time() - start))
    docs = [(w, label) for w, (_, label) in zip(words, corpus)]
    dev_mask = [is_dev(text) for text, _ in corpus]
    train_docs = [d for d, dev in zip(docs, dev_mask) if not dev]
    dev_docs = [d for d, dev in zip(docs, dev_mask) if dev]
    params = dict(DEFAULT_PARAMS)

    if args.tune:
        candidates = [dict(params, kernel=0, c=c) for c in (0.25, 0.5, 1.0, 2.0, 4.0)] + \
                     [dict(params, kernel=2, c=c, gamma=g) for c, g in ((4.0, 0.5), (16.0, 0.5), (4.0, 1.0))]
        for row in tune(tools, train_docs, dev_docs, names, candidates, args.work):
            print("| %s | %d terms | %s | %.0f s |" % row)
        return 0

    timings = {}
    if not args.eval_only:
        directory = os.path.join(args.work, "all")
        shutil.rmtree(directory, ignore_errors=True)
        start = time.time()
        tables = train_resources(tools, docs, names, params, directory)
        timings["all"] = time.time() - start
        os.makedirs(args.out, exist_ok=True)
        for name in ("Source.dat", "SVMModel"):
            shutil.copyfile(os.path.join(directory, name), os.path.join(args.out, name))
        size = sum(os.path.getsize(os.path.join(args.out, n)) for n in ("Source.dat", "SVMModel"))
        shipped = ("shipped in %s: trained on all %d headlines in %.0f s; %d terms, average length %.3f, "
                   "%.1f MB together; class order %s" % (
                       args.out, len(docs), timings["all"], len(tables["terms"]), tables["average"], size / 1e6,
                       " ".join(tables["labels"][1:])))
        log(shipped)

    directory = os.path.join(args.work, "dev")
    shutil.rmtree(directory, ignore_errors=True)
    start = time.time()
    train_resources(tools, train_docs, names, params, directory)
    timings["dev"] = time.time() - start
    gold = [names[label] for _, label in dev_docs]
    ours = score(tools.answers(directory, dev_docs), gold)
    start = time.time()
    baseline = score(baseline_answers(train_docs, dev_docs, names), gold)
    timings["baseline"] = time.time() - start
    print(format_table([("ours: Source.dat + SVMModel via Classification", ours),
                        ("baseline: LinearSVC on TF-IDF of the same words", baseline)],
                       len(train_docs), len(dev_docs)))
    print()
    print("%s; jieba search-engine mode" % describe(params))
    print("training on the split took %.0f s (baseline %.0f s)" % (timings["dev"], timings["baseline"]))
    if not args.eval_only:
        print(shipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
