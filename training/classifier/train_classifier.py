"""Builds the classifier resources (Source.dat and SVMModel) from the headline corpus.

The corpus has one headline a line, "headline<TAB>class id", and a class list that names
the ids in order. The steps:

1. Segment every headline natively (jieba's cuts) as the term scheme asks (orvek_nlp.terms.segment) and
   keep the words that GBK can encode; the terms are the words plus the character n-grams
   of the scheme (orvek_nlp.terms.build_all_terms: the C++ term builder every host uses,
   all headlines in one call).
2. Put a headline in the development split when the MD5 of its text falls in bucket 0 of
   10, so repeated headlines always land on the same side.
3. From the training documents choose the vocabulary (document frequency and byte-length
   cut), the term weights (BM25 inverse document frequency), the merge table (spelling
   variants such as full-width or upper-case letters counted under one term) and the
   average document length, and write Source.dat with clf-vectors, which uses the
   library's own writer, and TermScheme.txt.
4. Compute the training vectors with clf-vectors (the library's term building and
   weighting code) and train, per class against the rest, a linear SVM on the features
   scaled by the class's naive Bayes log-count ratios (NB-SVM) plus a plain linear SVM
   (LinearSVC) on the features themselves; the class's scores are their sum (see
   fit_linear and NaiveBayesPlusSVM).
5. Write them as a LIBSVM linear model the library reads like any other: one support
   vector per class holding its weight vector, so the pairwise decision value of classes
   i and j is (w_i - w_j).x + b_i - b_j; the pairwise probability sigmoids (probA, probB)
   are fitted the way svm-train -b 1 fits them, on decision values of 5-fold
   cross-validation. The weights are stored as whole multiples of a small step (short
   integers, the smallest weights left out), and the terms without any weight lose their
   merge record in Source.dat (they still count in a document's length and normalisation).
6. Name the classes in the order of the trained model's own label list: class number k of
   the result file is the k-th label of the model, so labelTable record k gets its name.
7. Evaluate on the development split through the library's Classification export
   (clf-classify), next to LinearSVC baselines on TF-IDF of words, characters and both.

`main` runs the evaluation on the split and then trains the shipped resources on all
headlines. Everything is deterministic: the same corpus gives the same bytes.
"""
import argparse
import collections
import hashlib
import math
import os
import shutil
import subprocess
import sys
import time
import unicodedata

# One BLAS and OpenMP thread, set before numpy and LIBSVM's tools start: sums then come in
# the same order whatever the machine's cores, so the model's numbers (rho, probA, probB)
# are the same to the last digit however the script is started.
for _variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_variable] = "1"

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
from orvek_nlp import terms as term_scheme  # noqa: E402  (the package's one term builder)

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

# Chosen by cross-validation (see docs/training-classifier.md). "step": the model file holds
# each weight as a whole multiple of it (see write_linear_model); 0 keeps 7 significant digits.
DEFAULT_PARAMS = {"scheme": term_scheme.TermScheme(1, 3, 1, (1, 3, 6)), "cut": "2", "c": 0.25, "learner": "nb1+svm1k10000",
                  "step": 0.01}
PROBABILITY_FOLDS = 5   # cross-validation folds of the probability fit, as svm-train -b 1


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


def segment(texts, scheme):
    """Each text as its list of words (str, all with a GBK form), segmented as hosts segment
    raw text for a model of this scheme (orvek_nlp.terms.segment)."""
    return [term_scheme.segment(text, scheme) for text in texts]


def gbk_terms(words, scheme):
    """The terms of a document (its str words) under the scheme, as GBK byte strings."""
    return term_scheme.build_all_terms([words], scheme, gbk=True)[0]


def gbk_documents(docs, scheme):
    """[(GBK terms, label)] of documents [(str words, label)], their terms built in one call."""
    built = term_scheme.build_all_terms([words for words, _ in docs], scheme, gbk=True)
    return [(terms, label) for terms, (_, label) in zip(built, docs)]


def is_dev(text, buckets=10):
    return int(hashlib.md5(text.encode("utf-8")).hexdigest()[:8], 16) % buckets == 0


# ---------------------------------------------------------------- tables

def variant_key(word):
    """Spelling-variant form of a GBK word: compatibility forms folded, letters lower-case."""
    return unicodedata.normalize("NFKC", word.decode("gbk")).lower()


def build_tables(docs, names, min_df, one_class_below=0, idf_power=1.0, terms_per_doc=0.0):
    """Source.dat contents for the training documents [(terms, label)], terms as GBK bytes.
    The vocabulary: terms in at least min_df documents; of those in fewer than
    one_class_below documents only the ones whose documents are all of one class; with
    terms_per_doc, at most that many terms per document, those whose presence depends most
    on the class (largest chi-square of presence against one class, over the classes).
    Term weights: the BM25 inverse document frequency (to the power idf_power).

    Returns a dict with 'terms' [(term, weight, key)] in feature-number order, 'labels'
    (record 0 is NULL) and 'average'. A term's key is b"" (its own number) or the spelling
    variant it is counted under.
    """
    df = collections.Counter()
    per_class = collections.defaultdict(collections.Counter)
    for words, label in docs:
        df.update(set(words))
        for w in set(words):
            per_class[w][label] += 1
    kept = [w for w, n in df.items() if n >= min_df and len(w) <= TERM_BYTES
            and (n >= one_class_below or len(per_class[w]) == 1)]
    if terms_per_doc and len(kept) > terms_per_doc * len(docs):
        class_size = collections.Counter(label for _, label in docs)
        n = float(len(docs))

        def dependence(w):
            t = float(df[w])
            if t >= n:
                return 0.0      # in every document: says nothing about the class
            return max((n * (per_class[w][c] * n - t * size) ** 2 / (t * (n - t) * size * (n - size))
                        for c, size in class_size.items() if size < n), default=0.0)
        kept.sort(key=lambda w: (-dependence(w), w))
        kept = kept[:int(terms_per_doc * len(docs))]
    # Most frequent terms first, ties in byte order: a stable numbering.
    kept.sort(key=lambda w: (-df[w], w))
    n_docs = len(docs)
    weight = {w: math.log(1 + (n_docs - df[w] + 0.5) / (df[w] + 0.5)) ** idf_power for w in kept}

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
            merge = b"" if key is None else b"\t" + key     # None: no merge record
            f.write(b"term\t" + term + b"\t" + repr(float(weight)).encode() + merge + b"\n")


def write_docs(path, docs):
    """One document a line: the label, a tab, the words (str) in GBK separated by spaces."""
    with open(path, "wb") as f:
        for words, label in docs:
            f.write(b"%d\t" % label + " ".join(words).encode("gbk") + b"\n")


# ---------------------------------------------------------------- tools

class Tools:
    def __init__(self, bin_dir):
        self.vectors = os.path.join(bin_dir, "clf-vectors")
        self.classify = os.path.join(bin_dir, "clf-classify")
        for tool in (self.vectors, self.classify):
            if not os.access(tool, os.X_OK):
                raise FileNotFoundError("%s is missing: build the project first" % tool)

    def write_source(self, tables, directory):
        os.makedirs(directory, exist_ok=True)
        text = os.path.join(directory, "tables.txt")
        write_tables_text(text, tables)
        subprocess.run([self.vectors, "source", text, os.path.join(directory, "Source.dat")], check=True)
        os.remove(text)

    def libsvm_lines(self, directory, docs, out_path):
        """LIBSVM lines of docs [(words, label)] from the Source.dat and the term scheme in
        `directory`: clf-vectors builds the terms from the words itself."""
        docs_path = out_path + ".docs"
        write_docs(docs_path, docs)
        subprocess.run([self.vectors, "vectors", directory + os.sep, docs_path, out_path], check=True)
        os.remove(docs_path)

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


# ---------------------------------------------------------------- the linear model

def read_vectors(path, n_features):
    """LIBSVM lines as a CSR matrix (feature k in column k - 1) and the labels."""
    import numpy as np
    import scipy.sparse as sp
    indptr, indices, values, labels = [0], [], [], []
    with open(path, "rb") as f:
        for line in f:
            fields = line.split()
            labels.append(int(float(fields[0])))
            for field in fields[1:]:
                index, value = field.split(b":")
                indices.append(int(index) - 1)
                values.append(float(value))
            indptr.append(len(indices))
    matrix = sp.csr_matrix((np.array(values), np.array(indices, dtype=np.int64), np.array(indptr)),
                           shape=(len(labels), n_features))
    return matrix, np.array(labels)


def parse_plus_learner(learner):
    """"nb1+svm1k10000" -> ("nb1", 1.0, 10000): the NB-SVM learner, the plain SVM's C and
    how many of its weights off the NB-SVM's terms are kept; None for any other learner."""
    if not (learner.startswith("nb") and "+svm" in learner):
        return None
    nb, _, svm = learner.partition("+svm")
    svm_c, _, extra = svm.partition("k")
    return nb, float(svm_c), int(extra)


def fit_linear(x, y, c, learner="ovr"):
    """The per-class linear scores. learner: "ovr" one linear SVM per class against the
    rest (LinearSVC: squared hinge loss, L2); "cs" one multi-class SVM (Crammer and Singer);
    "hinge" per class with the plain hinge loss; "bal" per class with the two sides of each
    one-against-rest problem weighted to equal total cost; "nbBETA" (e.g. "nb0.25") the
    NB-SVM of Wang and Manning (see NaiveBayesScaledSVM), "nbBETAaALPHA" with a count
    smoothing other than 1; "nbBETA+svmCkK" (e.g. "nb1+svm1k10000") that NB-SVM at `c`
    plus a per-class LinearSVC at C, with K of its weights off the NB-SVM's terms kept
    (see NaiveBayesPlusSVM)."""
    from sklearn.svm import LinearSVC
    import warnings
    plus = parse_plus_learner(learner)
    if plus:
        nb, svm_c, extra = plus
        return NaiveBayesPlusSVM(fit_linear(x, y, c, nb), fit_linear(x, y, svm_c, "ovr"), extra)
    if learner.startswith("nb"):
        beta, _, alpha = learner[2:].partition("a")
        return NaiveBayesScaledSVM(c, float(beta), float(alpha) if alpha else 1.0).fit(x, y)
    if learner == "bal":
        return PerClassSVM(c, balanced=True).fit(x, y)
    model = LinearSVC(C=c, random_state=0, max_iter=5000,
                      loss="hinge" if learner == "hinge" else "squared_hinge",
                      multi_class="crammer_singer" if learner == "cs" else "ovr")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model.fit(x, y)
    return model


class PerClassSVM:
    """One binary LinearSVC (squared hinge) per class against the rest, with coef_,
    intercept_ and classes_ as scikit-learn's; optionally each side of a problem weighted
    by n / (2 n_side), so the nine other classes together cost as much as the one."""

    def __init__(self, c, balanced=False):
        self.c, self.balanced = c, balanced

    def _binary(self, x, positive):
        from sklearn.svm import LinearSVC
        import warnings
        weight = None
        if self.balanced:
            n, n_pos = len(positive), int(positive.sum())
            weight = {1: n / (2.0 * n_pos), 0: n / (2.0 * (n - n_pos))}
        model = LinearSVC(C=self.c, random_state=0, max_iter=5000, class_weight=weight)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            model.fit(x, positive.astype(int))
        return model.coef_[0], float(model.intercept_[0])

    def fit(self, x, y):
        import numpy as np
        self.classes_ = np.unique(y)
        rows = [self._binary(x, y == cls) for cls in self.classes_]
        self.coef_ = np.array([w for w, _ in rows])
        self.intercept_ = np.array([b for _, b in rows])
        return self

    def decision_function(self, x):
        import numpy as np
        return np.asarray(x @ self.coef_.T) + self.intercept_

    def predict(self, x):
        return self.classes_[self.decision_function(x).argmax(axis=1)]


class NaiveBayesScaledSVM(PerClassSVM):
    """NB-SVM (Wang and Manning 2012) per class: the features scaled by the log-count ratio
    r_c = log((p / |p|_1) / (q / |q|_1)), p and q alpha (1) plus the number of class-c and
    other-class documents with the term; a linear SVM trained on r_c * x; its weights
    interpolated with their mean magnitude, w' = (1 - beta) |w|_1 / V + beta w. The score
    w'.(r_c * x) + b equals (w' * r_c).x + b, so coef_ holds w' * r_c and the model file
    keeps the library's plain linear scores."""

    def __init__(self, c, beta, alpha=1.0):
        super().__init__(c)
        self.beta, self.alpha = beta, alpha

    def fit(self, x, y):
        import numpy as np
        import scipy.sparse as sp
        self.classes_ = np.unique(y)
        present = (x > 0).astype(np.float64).tocsr()
        coefs, biases = [], []
        for cls in self.classes_:
            positive = y == cls
            p = self.alpha + np.asarray(present[positive].sum(axis=0)).ravel()
            q = self.alpha + np.asarray(present[~positive].sum(axis=0)).ravel()
            r = np.log((p / p.sum()) / (q / q.sum()))
            w, b = self._binary(x @ sp.diags(r), positive)
            w = (1.0 - self.beta) * np.abs(w).mean() + self.beta * w
            coefs.append(w * r)
            biases.append(b)
        self.coef_ = np.array(coefs)
        self.intercept_ = np.array(biases)
        return self


class NaiveBayesPlusSVM:
    """The sum of two per-class linear models: an NB-SVM and a plain per-class LinearSVC on
    the same vectors (coef_ and intercept_ added). The plain SVM's weights are dense, so to
    keep the model file small they are kept only on the terms where the NB-SVM has a stored
    weight (at least half the model file's step in magnitude), plus the `extra` largest in
    magnitude elsewhere; the rest of them are left out."""

    def __init__(self, nb, svm, extra):
        import numpy as np
        step = DEFAULT_PARAMS["step"]
        self.classes_ = nb.classes_
        plain = np.array(svm.coef_, dtype=np.float64)
        outside = np.abs(np.asarray(nb.coef_)) < step / 2
        magnitude = np.where(outside, np.abs(plain), 0.0).ravel()
        keep = np.zeros(magnitude.shape, dtype=bool)
        if extra > 0:
            # the `extra` largest, ties broken by position, so the choice is deterministic
            order = np.lexsort((np.arange(magnitude.size), -magnitude))[:extra]
            keep[order[magnitude[order] > 0]] = True
        plain[outside & ~keep.reshape(plain.shape)] = 0.0
        self.coef_ = np.asarray(nb.coef_) + plain
        self.intercept_ = np.asarray(nb.intercept_) + np.asarray(svm.intercept_)

    def decision_function(self, x):
        import numpy as np
        return np.asarray(x @ self.coef_.T) + self.intercept_

    def predict(self, x):
        return self.classes_[self.decision_function(x).argmax(axis=1)]


def sigmoid_train(dec, positive):
    """Platt's sigmoid 1 / (1 + exp(A f + B)) for decision values `dec` of which `positive`
    belong to the first class: LIBSVM's own fit (Newton steps with a backtracking line
    search, targets smoothed by the class priors), so A and B mean what svm-train's mean."""
    import numpy as np
    prior1 = float(positive.sum())
    prior0 = float(len(positive) - prior1)
    t = np.where(positive, (prior1 + 1.0) / (prior1 + 2.0), 1.0 / (prior0 + 2.0))

    def objective(a, b):
        f = dec * a + b
        return float(np.sum(np.where(f >= 0, t * f + np.log1p(np.exp(-np.abs(f))),
                                     (t - 1) * f + np.log1p(np.exp(-np.abs(f))))))

    a, b = 0.0, math.log((prior0 + 1.0) / (prior1 + 1.0))
    fval = objective(a, b)
    for _ in range(100):
        f = dec * a + b
        e = np.exp(-np.abs(f))
        p = np.where(f >= 0, e / (1.0 + e), 1.0 / (1.0 + e))   # 1 / (1 + exp(f))
        q = 1.0 - p
        d2 = p * q
        h11 = 1e-12 + float(np.sum(dec * dec * d2))
        h22 = 1e-12 + float(np.sum(d2))
        h21 = float(np.sum(dec * d2))
        d1 = t - p
        g1 = float(np.sum(dec * d1))
        g2 = float(np.sum(d1))
        if abs(g1) < 1e-5 and abs(g2) < 1e-5:
            break
        det = h11 * h22 - h21 * h21
        da = -(h22 * g1 - h21 * g2) / det
        db = -(-h21 * g1 + h11 * g2) / det
        gd = g1 * da + g2 * db
        step = 1.0
        while step >= 1e-10:
            new_a, new_b = a + step * da, b + step * db
            new_f = objective(new_a, new_b)
            if new_f < fval + 0.0001 * step * gd:
                a, b, fval = new_a, new_b, new_f
                break
            step /= 2.0
        if step < 1e-10:
            break
    return a, b


def probability_fit(x, y, classes, c, learner="ovr", folds=PROBABILITY_FOLDS):
    """probA and probB of every class pair (i, j), i < j in model order: sigmoids fitted to
    the pairwise decision values (s_i - s_j) that models trained without a document give it
    (document k is held out in fold k mod folds)."""
    import numpy as np
    scores = np.zeros((x.shape[0], len(classes)))
    fold = np.arange(x.shape[0]) % folds
    for k in range(folds):
        held = fold == k
        model = fit_linear(x[~held], y[~held], c, learner)
        scores[held] = model.decision_function(x[held])
    prob_a, prob_b = [], []
    for i in range(len(classes)):
        for j in range(i + 1, len(classes)):
            pair = (y == classes[i]) | (y == classes[j])
            a, b = sigmoid_train(scores[pair, i] - scores[pair, j], y[pair] == classes[i])
            prob_a.append(a)
            prob_b.append(b)
    return prob_a, prob_b


def weight_multiples(coef, step):
    """The per-class weights as whole multiples of `step` (an integer matrix): each weight
    rounded to the nearest multiple, so weights below step / 2 in magnitude become 0."""
    import numpy as np
    return np.rint(np.asarray(coef) / step).astype(np.int64)


def stored_weights(model, step):
    """The per-class weights as the model file stores them (see write_linear_model)."""
    import numpy as np
    return weight_multiples(model.coef_, step) * step if step else np.asarray(model.coef_)


def write_linear_model(path, model, prob_a, prob_b, step=0.0):
    """The per-class linear SVMs as a LIBSVM model file (linear kernel, one support vector
    per class). LIBSVM's pairwise decision value for classes i < j is the sum of the
    coefficients times the kernel values of the support vectors of i and of j, less rho:
    the vector of class c carries +s against every later class and -s against every
    earlier one, and rho of (i, j) is b_j - b_i, so the value is s (v_i - v_j).x + b_i - b_j.

    With step 0, s is 1 and v_c the weights w_c with 7 significant digits. Otherwise s is
    the step and v_c the whole numbers nearest w_c / step: the file stores w_c rounded to
    multiples of the step, and weights below half a step are left out (a short integer
    instead of a long decimal, and a sparse vector). Returns the feature numbers (from 1)
    that carry a weight in some class."""
    import numpy as np
    classes = [int(v) for v in model.classes_]
    n = len(classes)
    bias = model.intercept_
    if step:
        weights = weight_multiples(model.coef_, step)
        plus, minus = repr(float(step)), repr(-float(step))
    else:
        weights = np.asarray(model.coef_)
        plus, minus = "1", "-1"
    with open(path, "w", encoding="ascii") as f:
        f.write("svm_type c_svc\nkernel_type linear\nnr_class %d\ntotal_sv %d\n" % (n, n))
        f.write("rho %s\n" % " ".join(repr(float(bias[j] - bias[i])) for i in range(n) for j in range(i + 1, n)))
        f.write("label %s\n" % " ".join(str(v) for v in classes))
        f.write("probA %s\n" % " ".join(repr(float(v)) for v in prob_a))
        f.write("probB %s\n" % " ".join(repr(float(v)) for v in prob_b))
        f.write("nr_sv %s\nSV\n" % " ".join("1" for _ in classes))
        for cls in range(n):
            coefs = [minus] * cls + [plus] * (n - 1 - cls)
            row = weights[cls]
            if step:
                pairs = ["%d:%d" % (k + 1, row[k]) for k in row.nonzero()[0]]
            else:
                pairs = ["%d:%.7g" % (k + 1, row[k]) for k in row.nonzero()[0]]
            f.write(" ".join(coefs + pairs) + " \n")
    return {int(k) + 1 for k in np.flatnonzero(np.any(weights != 0, axis=0))}


def drop_unweighted_merges(tables, weighted):
    """Leaves out the merge record of every term whose feature number (its own, or its
    counting key's) has no weight in the model: such a term adds nothing to a score, and
    without a merge record it stays out of the feature vector. It stays in the vocabulary
    and the weight table, so it still counts in a document's length and normalisation and
    the remaining features keep exactly the values the model was trained on."""
    number = {term: k + 1 for k, (term, _, _) in enumerate(tables["terms"])}
    terms = []
    for term, weight, key in tables["terms"]:
        if key is not None and number.get(key or term) not in weighted:
            key = None
        terms.append((term, weight, key))
    return dict(tables, terms=terms)


def train_resources(tools, docs, names, params, directory):
    """Source.dat, TermScheme.txt and SVMModel for docs [(words, label)] in `directory`."""
    scheme = params["scheme"]
    tables = build_tables(gbk_documents(docs, scheme), names, *parse_cut(params["cut"]))
    os.makedirs(directory, exist_ok=True)
    term_scheme.write_scheme(directory, scheme)
    tools.write_source(tables, directory)
    svm_path = os.path.join(directory, "train.svm")
    tools.libsvm_lines(directory, docs, svm_path)
    x, y = read_vectors(svm_path, len(tables["terms"]))
    os.remove(svm_path)
    # Documents without a vocabulary word give no vector and teach the model nothing.
    known = x.getnnz(axis=1) > 0
    x, y = x[known], y[known]
    model = fit_linear(x, y, params["c"], params["learner"])
    prob_a, prob_b = probability_fit(x, y, [int(v) for v in model.classes_], params["c"], params["learner"])
    path = os.path.join(directory, "SVMModel")
    weighted = write_linear_model(path, model, prob_a, prob_b, params.get("step", 0.0))
    tables = drop_unweighted_merges(tables, weighted)
    tables["labels"] = label_table(path, names)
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


def char_ngrams(text, low, high):
    text = "".join(text.split())
    return [text[i:i + n] for n in range(low, high + 1) for i in range(len(text) - n + 1)]


def baseline_answers(train_terms, test_terms, train_labels, names):
    """A LinearSVC (C 1) on sublinear TF-IDF of the given term lists."""
    from sklearn.feature_extraction.text import TfidfVectorizer
    from sklearn.svm import LinearSVC
    vectorizer = TfidfVectorizer(analyzer=lambda terms: terms, sublinear_tf=True)
    x_train = vectorizer.fit_transform(train_terms)
    model = LinearSVC(C=1.0, random_state=0)
    model.fit(x_train, train_labels)
    return [names[label] for label in model.predict(vectorizer.transform(test_terms))]


def baselines(train_texts, dev_texts, train_labels, names):
    """(name, answers) of the LinearSVC baselines on the same split: jieba search-engine
    words, characters 1-3 of the headline, and both together."""
    def words(texts):
        return [term_scheme.segment(t, term_scheme.WORDS) for t in texts]

    kinds = {
        "words (jieba search-engine mode)": lambda texts: words(texts),
        "characters 1-3": lambda texts: [char_ngrams(t, 1, 3) for t in texts],
        "words + characters 1-3": lambda texts: [w + char_ngrams(t, 1, 3) for w, t in zip(words(texts), texts)],
    }
    return [("baseline: LinearSVC on TF-IDF of " + name,
             baseline_answers(make(train_texts), make(dev_texts), train_labels, names))
            for name, make in kinds.items()]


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
    low, one_class_below, power, per_doc = parse_cut(params["cut"])
    cut = "terms of at most %d bytes in >= %d training headlines" % (TERM_BYTES, low)
    if one_class_below:
        cut += ", those in fewer than %d only if all of one class" % one_class_below
    if per_doc:
        cut += ", at most %g per training headline by class dependence (chi-square)" % per_doc
    weights = "BM25 idf" + (" to the power %g" % power if power != 1.0 else "")
    learner = {"ovr": "per-class LinearSVC", "hinge": "per-class LinearSVC (hinge loss)",
               "bal": "per-class LinearSVC, sides balanced", "cs": "Crammer-Singer multi-class SVM"}.get(
        params["learner"], "per-class NB-SVM, beta %s" % params["learner"][2:]) + ", C %g" % params["c"]
    plus = parse_plus_learner(params["learner"])
    if plus:
        nb, svm_c, extra = plus
        learner = ("per-class NB-SVM, beta %s, C %g, plus a per-class LinearSVC, C %g (its weights on the "
                   "NB-SVM's terms and its %d largest elsewhere)" % (nb[2:], params["c"], svm_c, extra))
    stored = ("model weights as multiples of %g" % params["step"] if params.get("step")
              else "model weights with 7 significant digits")
    return ("terms: %s (TermScheme.txt); vocabulary: %s; weights: %s; %s; %s; "
            "pairwise probabilities fitted on %d-fold cross-validation"
            % (params["scheme"].text(), cut, weights, learner, stored, PROBABILITY_FOLDS))


def screen(tools, texts, labels, names, candidates, work, folds, step=0.0):
    """Mean accuracy over MD5-bucket folds of each candidate (scheme, min_df, C): the library's
    vectors (clf-vectors) and the top class of the per-class scores with the weights as the
    model file stores them (multiples of `step`, see write_linear_model), without the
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


def parse_cut(text):
    """"3" -> (3, 0, 1.0, 0.0): terms in >= 3 headlines; "2p3" -> (2, 3, 1.0, 0.0): in >= 2
    headlines, and those in fewer than 3 only when all their headlines are of one class; a
    suffix "^1.5" raises the BM25 weights to that power; "t2" keeps at most 2 terms per
    training headline, the most class-dependent (see build_tables)."""
    text, _, per_doc = text.partition("t")
    text, _, power = text.partition("^")
    low, _, below = text.partition("p")
    return int(low), int(below) if below else 0, float(power) if power else 1.0, float(per_doc) if per_doc else 0.0


def parse_candidates(text):
    """"1-2:2:0.5,1,2;1-3:3:1:cs" -> [(scheme, min_df, [C...], learner)]; "0" as n-gram
    range: words, "1-3e2": n-grams 1-3 with the marked ends 1-2, "1-3e1L1/3/6": and the
    length terms of divisors 1, 3 and 6; the learner "ovr" (default) or another of
    fit_linear's."""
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
