"""The tables of Source.dat: the vocabulary (document-frequency and byte-length cut), the
term weights (BM25 inverse document frequency), the merge table (spelling variants such as
full-width or upper-case letters counted under one term), the label names and the average
document length; and the table text that `clf-vectors source` turns into Source.dat with
the library's own writer.

The tables are a dict: 'terms' [(term, weight, key)] in feature-number order, terms as GBK
bytes, a key b"" (counted as itself), the term it is counted under, or None (no merge
record); 'labels' (record 0 is NULL); 'average'.
"""
import collections
import math
import unicodedata

NULL_LABEL = "NULL"
TERM_BYTES = 29     # longest vocabulary term the file can hold
KEY_BYTES = 9       # longest counting key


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


def parse_cut(text):
    """"3" -> (3, 0, 1.0, 0.0): terms in >= 3 headlines; "2p3" -> (2, 3, 1.0, 0.0): in >= 2
    headlines, and those in fewer than 3 only when all their headlines are of one class; a
    suffix "^1.5" raises the BM25 weights to that power; "t2" keeps at most 2 terms per
    training headline, the most class-dependent (see build_tables)."""
    text, _, per_doc = text.partition("t")
    text, _, power = text.partition("^")
    low, _, below = text.partition("p")
    return int(low), int(below) if below else 0, float(power) if power else 1.0, float(per_doc) if per_doc else 0.0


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


def write_tables_text(path, tables):
    """The table text that `clf-vectors source` turns into Source.dat."""
    with open(path, "wb") as f:
        f.write(b"average\t%s\n" % repr(float(tables["average"])).encode())
        for name in tables["labels"]:
            f.write(b"label\t" + name.encode("gbk") + b"\n")
        for term, weight, key in tables["terms"]:
            merge = b"" if key is None else b"\t" + key     # None: no merge record
            f.write(b"term\t" + term + b"\t" + repr(float(weight)).encode() + merge + b"\n")
