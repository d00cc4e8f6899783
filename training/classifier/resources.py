"""One resource directory trained: Source.dat, TermScheme.txt and SVMModel for the
training documents with the chosen settings (DEFAULT_PARAMS, or others from the command
line), and the settings described in words."""
import os

from orvek_nlp import terms as term_scheme  # the package's one term builder

from .corpus import gbk_documents
from .learners import fit_linear, parse_plus_learner
from .sigmoid import PROBABILITY_FOLDS, probability_fit
from .svm_model import DEFAULT_STEP, write_linear_model
from .tools import read_vectors
from .vocabulary import TERM_BYTES, build_tables, drop_unweighted_merges, label_table, parse_cut

# Chosen by cross-validation (see docs/training-classifier.md; the rounds:
# docs/experiments/2026-12-classifier-screening.md). "step": the model file holds
# each weight as a whole multiple of it (see svm_model.write_linear_model); 0 keeps 7
# significant digits.
DEFAULT_PARAMS = {"scheme": term_scheme.TermScheme(1, 3, 1, (1, 3, 6)), "cut": "2", "c": 0.25, "learner": "nb1+svm1k10000",
                  "step": DEFAULT_STEP}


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
