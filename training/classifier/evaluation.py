"""The evaluation on the development split: the answers of the library's Classification
export (through clf-classify) scored, beside LinearSVC baselines on TF-IDF of words,
characters and both, and the table that prints them."""
from orvek_nlp import terms as term_scheme  # the package's one term builder

TOO_SHORT = "文本内容太短或无效，不能确定类别"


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
