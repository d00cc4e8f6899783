"""The headline corpus and its documents: the class names, the headlines, their words as
hosts segment raw text for a term scheme, their terms as GBK bytes (the C++ term builder
every host uses, through orvek_nlp.terms), the development split, and the documents file
that clf-vectors and clf-classify read.

The corpus has one headline a line, "headline<TAB>class id", and a class list that names
the ids in order.
"""
import hashlib

from orvek_nlp import terms as term_scheme  # the package's one term builder

# Chinese names of the corpus's classes (class.txt gives the English ones in id order).
CHINESE_NAMES = {
    "finance": "财经", "realty": "房产", "stocks": "股票", "education": "教育", "science": "科技",
    "society": "社会", "politics": "时政", "sports": "体育", "game": "游戏", "entertainment": "娱乐",
}
LABEL_BYTES = 9     # longest label name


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


def write_docs(path, docs):
    """One document a line: the label, a tab, the words (str) in GBK separated by spaces."""
    with open(path, "wb") as f:
        for words, label in docs:
            f.write(b"%d\t" % label + " ".join(words).encode("gbk") + b"\n")
