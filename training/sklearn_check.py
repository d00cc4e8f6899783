#!/usr/bin/python3
"""Side-by-side check of our maximum-entropy trainer against scikit-learn's multinomial
logistic regression on exactly the same training events.

1. ner-train builds the events of the training days with the given templates, dumps them
   (one event per line: outcome, TAB, predicates separated by spaces; GBK) and trains our
   model on them (timed by ner-train itself), once in the shipped form (a weight for each
   (predicate, outcome) pair seen in training, and for every outcome of the predicates seen
   in at least --all-outcomes-from events) and once with a weight for every pair
   (--all-outcomes: exactly the parameters of the logistic regression).
2. LogisticRegression (multinomial, L-BFGS) is fitted on the dumped events. Its objective is
   ours: the negative log-likelihood summed over the events plus ||w||^2 / (2 C), so
   C = sigma2 for a Gaussian prior of variance sigma2. No intercept: the N0 template gives
   every event the same predicate, whose weights are the bias in both models. Identical
   events are merged and weighted by their count, as our trainer does. The objective of its
   solution is computed here in our terms, next to the one ner-train reports.
3. Its weights are written as a text-form "MEneBIO" file (sparse: zero weights are left
   out); the models are put in resource directories with the same templates and the rule
   files built from the training days (build_rules.py) and scored by ner-eval on the
   development days: the same beam, the same rule pass, the same scorer.

   /usr/bin/python3 training/sklearn_check.py --corpus ../shared/corpora/pd1998/199801-train.txt
"""
import argparse
import array
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_rules  # noqa: E402


def run(cmd, **kw):
    print("$ " + " ".join(cmd), file=sys.stderr, flush=True)
    return subprocess.run(cmd, check=True, **kw)


def read_events(path):
    """Unique events with their counts: (outcome ids, predicate id lists, counts) and the
    predicate and outcome names in order of first appearance."""
    predicates, outcomes = {}, {}
    unique = {}
    with open(path, "rb") as f:
        for line in f:
            line = line.rstrip(b"\n")
            tab = line.index(b"\t")
            outcome = outcomes.setdefault(line[:tab], len(outcomes))
            ids = tuple(sorted({predicates.setdefault(p, len(predicates)) for p in line[tab + 1:].split(b" ") if p}))
            key = (outcome, ids)
            unique[key] = unique.get(key, 0) + 1
    return unique, list(predicates), list(outcomes)


def fit(unique, n_predicates, n_outcomes, c, max_iter):
    import numpy as np
    from scipy.sparse import csr_matrix
    from sklearn.linear_model import LogisticRegression

    indptr = array.array("q", [0])
    indices = array.array("i")
    y = array.array("i")
    weights = array.array("d")
    for (outcome, ids), count in unique.items():
        indices.extend(ids)
        indptr.append(len(indices))
        y.append(outcome)
        weights.append(count)
    x = csr_matrix((np.ones(len(indices)), np.frombuffer(indices, dtype=np.int32),
                    np.frombuffer(indptr, dtype=np.int64)), shape=(len(y), n_predicates))
    y = np.frombuffer(y, dtype=np.int32)
    counts = np.frombuffer(weights, dtype=np.float64)
    model = LogisticRegression(C=c, fit_intercept=False, solver="lbfgs", max_iter=max_iter, tol=1e-6)
    start, cpu = time.time(), time.process_time()
    model.fit(x, y, sample_weight=counts)
    seconds, cpu = time.time() - start, time.process_time() - cpu
    # Rows of coef_ follow model.classes_ (the outcome ids present); with two outcomes
    # scikit-learn keeps a single row for the second, which is the same model as
    # (0, w).
    coef = model.coef_
    if len(model.classes_) == 2:
        coef = np.vstack([np.zeros_like(coef[0]), coef[0]])
    # Our objective at its solution: the count-weighted negative log-likelihood plus the
    # Gaussian prior term.
    scores = np.asarray(x @ coef.T)
    top = scores.max(axis=1)
    log_z = top + np.log(np.exp(scores - top[:, None]).sum(axis=1))
    rows = np.searchsorted(model.classes_, y)
    objective = float(np.dot(counts, log_z - scores[np.arange(len(y)), rows]) + (coef * coef).sum() / (2.0 * c))
    return ([int(k) for k in model.classes_], coef, seconds, cpu, int(np.max(model.n_iter_)), objective)


def write_text_model(path, predicates, outcomes, classes, coef):
    """The text form: header, predicate count and names, outcome count and names, one line
    per predicate (count, then outcome ids), the value count and one value per line."""
    lines = [b"#txt,maxent", b"%d" % len(predicates)]
    lines += predicates
    lines += [b"%d" % len(outcomes)]
    lines += outcomes
    values = []
    for p in range(len(predicates)):
        ids = []
        for row, outcome in enumerate(classes):
            w = float(coef[row, p])
            if w != 0.0:
                ids.append(outcome)
                values.append(w)
        lines.append((" ".join(str(v) for v in [len(ids)] + ids)).encode())
    lines.append(b"%d" % len(values))
    lines += [repr(v).encode() for v in values]
    with open(path, "wb") as f:
        f.write(b"\n".join(lines) + b"\n")


def resource_dir(path, templates, rules):
    """A resource directory with the templates and the rule files of directory `rules`."""
    os.makedirs(path, exist_ok=True)
    shutil.copy(templates, os.path.join(path, "Template.dic"))
    for name in os.listdir(rules):
        shutil.copy(os.path.join(rules, name), path)


def overall_f1(report):
    """Overall F1 of each table of a ner-eval report, in table order."""
    return [float(m.group(1)) for m in re.finditer(r"^\s+overall\s+\d+\s+\d+\s+\d+\s+[\d.]+\s+[\d.]+\s+([\d.]+)",
                                                    report, re.M)]


def train_ours(args, directory, events, extra):
    """Runs ner-train into `directory`; returns (wall seconds of the optimisation, CPU seconds
    of the whole process, iterations, objective)."""
    cmd = [os.path.join(args.bin, "ner-train"), "--corpus", args.corpus, "--days", args.train_days,
           "--templates", args.templates, "--out", os.path.join(directory, "MEneBIO"),
           "--cutoff", str(args.cutoff), "--sigma2", repr(args.sigma2), "--iterations", str(args.max_iter)]
    if events:
        cmd += ["--dump-events", events]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    train = run(cmd + extra, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    log = train.stderr.decode("utf-8", "replace")
    sys.stderr.write(log)
    m = re.search(r"(\d+) iterations \(status (-?\d+)\), objective ([\d.]+), training ([\d.]+) s", log)
    if not m:
        return float("nan"), cpu, -1, float("nan")
    return float(m.group(4)), cpu, int(m.group(1)), float(m.group(3))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--train-days", default="1-20")
    ap.add_argument("--dev-days", default="21-24")
    ap.add_argument("--templates", default="training/Template.dic")
    ap.add_argument("--bin", default="build/bin", help="where ner-train and ner-eval are")
    ap.add_argument("--sigma2", type=float, default=0.5, help="Gaussian prior variance, for both trainers")
    ap.add_argument("--cutoff", type=int, default=2, help="feature cutoff of the events (ner-train)")
    ap.add_argument("--all-outcomes-from", type=int, default=20,
                    help="ner-train's shipped form: every outcome for predicates seen this often")
    ap.add_argument("--max-iter", type=int, default=1000, help="L-BFGS iterations at most, for both trainers")
    ap.add_argument("--no-all-pairs", action="store_true",
                    help="leave out ner-train with every pair (--all-outcomes), the slowest run")
    ap.add_argument("--work", help="keep the models and events here (default: a temporary directory)")
    args = ap.parse_args(argv)

    work = args.work or tempfile.mkdtemp(prefix="sklearn_check_")
    os.makedirs(work, exist_ok=True)
    events = os.path.join(work, "events.txt")
    # (label, directory, ner-train options or None for scikit-learn)
    trainers = [("ours, shipped form", "ours", ["--all-outcomes-from", str(args.all_outcomes_from)]),
                ("ours, all pairs", "ours-all", ["--all-outcomes"]),
                ("sklearn LogisticRegr.", "sklearn", None)]
    if args.no_all_pairs:
        trainers = [t for t in trainers if t[1] != "ours-all"]
    results = {}
    try:
        rules = os.path.join(work, "rules")
        build_rules.main(["--corpus", args.corpus, "--days", args.train_days, "--out", rules])
        for label, name, extra in trainers:
            directory = os.path.join(work, name)
            resource_dir(directory, args.templates, rules)
            if extra is not None:
                results[name] = train_ours(args, directory, events if name == "ours" else None, extra)
                continue
            unique, predicates, outcomes = read_events(events)
            print("sklearn_check: %d unique events, %d predicates, %d outcomes" % (len(unique), len(predicates),
                                                                                len(outcomes)), file=sys.stderr)
            classes, coef, seconds, cpu, iterations, objective = fit(unique, len(predicates), len(outcomes),
                                                                     args.sigma2, args.max_iter)
            write_text_model(os.path.join(directory, "MEneBIO"), predicates, outcomes, classes, coef)
            del unique, coef
            results[name] = (seconds, cpu, iterations, objective)

        reports = {}
        for label, name, _ in trainers:
            done = run([os.path.join(args.bin, "ner-eval"), "--resources", os.path.join(work, name),
                        "--corpus", args.corpus, "--days", args.dev_days], stdout=subprocess.PIPE)
            reports[name] = done.stdout.decode("gbk", "replace")
            print("== %s\n%s" % (label, reports[name]))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)

    print("Overall F1 (Nh, Ns, Ni, Nz) on days %s, trained on days %s, sigma2 = C = %g, cutoff %d"
          % (args.dev_days, args.train_days, args.sigma2, args.cutoff))
    print("  %-22s %11s %9s %11s %10s %9s %6s %16s" % ("trainer", "model alone", "no rules", "model+rules",
                                                       "train (s)", "CPU (s)", "iter.", "objective"))
    for label, name, _ in trainers:
        seconds, cpu, iterations, objective = results[name]
        f1 = overall_f1(reports[name]) + [float("nan")] * 3
        print("  %-22s %11.2f %9.2f %11.2f %10.1f %9.1f %6d %16.3f" % (label, f1[0], f1[1], f1[2], seconds, cpu,
                                                                       iterations, objective))
    print("  train (s): wall-clock time of the optimisation alone; CPU (s): ner-train's whole process")
    print("  (events included), the fit alone for sklearn. objective: negative log-likelihood plus")
    print("  ||w||^2 / (2 sigma2) over the same events, at each trainer's solution.")


if __name__ == "__main__":
    main()
