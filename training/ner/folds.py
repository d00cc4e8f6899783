"""Day-fold cross-validation of a tagger recipe: for each fold (default 01-06, 07-12, 13-18,
19-24) build a resource directory from the other days, score it on the fold's days, and print
F1 per fold and the mean of the folds, overall, per class and on names of two or more words,
for the part-of-speech tags alone, the model alone and the model with the rules.

By default a fold is built with ner-train and build_rules.py and scored with ner-eval, on the
options of training/ner/recipe.conf. Other pipelines (another corpus reader, raw text) plug in
through --build-cmd and --eval-cmd: shell commands in which {train_days}, {test_days}, {dir},
{corpus}, {templates} and {fold} are replaced; the eval command prints lines
"SCORE<TAB>system<TAB>class<TAB>gold<TAB>tagged<TAB>correct" (as ner-eval --scores does).

    python3 training/ner/folds.py [--templates FILE] [--train-opts "..."] [--rules-opts "..."]
        [--folds 1-6,7-12,13-18,19-24] [--jobs N] [--threads N] [--work DIR] [--json FILE]
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_FOLDS = "1-6,7-12,13-18,19-24"
CLASSES = ["overall", "Nh", "Ns", "Ni", "Nz", "2+words"]
SYSTEMS = [("pos", "POS tags alone"), ("model", "model alone"), ("rules", "model + rules")]


def read_recipe(path):
    """KEY=value lines of the recipe file (comments and blank lines skipped)."""
    recipe = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#") and "=" in line:
                key, value = line.split("=", 1)
                recipe[key.strip()] = value.strip()
    return recipe


def day_set(text):
    days = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        days.update(range(int(a), int(b or a) + 1))
    return days


def day_text(days):
    """Days as runs, "1-6,13-24"."""
    runs, days = [], sorted(days)
    for d in days:
        if runs and d == runs[-1][1] + 1:
            runs[-1][1] = d
        else:
            runs.append([d, d])
    return ",".join(str(a) if a == b else "%d-%d" % (a, b) for a, b in runs)


def parse_scores(text):
    """{system: {class: (gold, tagged, correct)}} from SCORE lines."""
    scores = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) == 6 and parts[0] == "SCORE":
            scores.setdefault(parts[1], {})[parts[2]] = tuple(int(x) for x in parts[3:])
    return scores


def f1(counts):
    gold, tagged, correct = counts
    p = correct / tagged if tagged else 0.0
    r = correct / gold if gold else 0.0
    return 100.0 * 2 * p * r / (p + r) if p + r else 0.0


def run_fold(args, fold, test_days, train_days, log):
    """Builds and scores one fold; returns its scores."""
    fold_dir = os.path.join(args.work, "fold-" + fold)
    os.makedirs(fold_dir, exist_ok=True)
    q = shlex.quote
    fields = {"train_days": train_days, "test_days": test_days, "dir": q(fold_dir), "corpus": q(args.corpus),
              "templates": q(args.templates), "fold": fold}
    start = time.time()
    if args.reuse and os.path.exists(os.path.join(fold_dir, "eval.txt")):
        with open(os.path.join(fold_dir, "eval.txt")) as f:
            return parse_scores(f.read())
    if not (args.reuse and os.path.exists(os.path.join(fold_dir, "MEneBIO")) and
            os.path.exists(os.path.join(fold_dir, "rulefilelist.txt"))):
        with open(os.path.join(fold_dir, "build.log"), "w") as out:
            subprocess.run(args.build_cmd.format(**fields), shell=True, check=True, cwd=ROOT, stdout=out,
                           stderr=subprocess.STDOUT)
    built = time.time() - start
    result = subprocess.run(args.eval_cmd.format(**fields), shell=True, check=True, cwd=ROOT,
                            stdout=subprocess.PIPE, universal_newlines=True)
    with open(os.path.join(fold_dir, "eval.txt"), "w") as out:
        out.write(result.stdout)
    log("fold %s: built in %.0f s, scored in %.0f s" % (fold, built, time.time() - start - built))
    return parse_scores(result.stdout)


def table(results, system):
    """Markdown rows of one system: each fold, then the mean of the folds."""
    lines = ["| %s | %s |" % (dict(SYSTEMS).get(system, system), " | ".join(CLASSES)),
             "| --- |" + " --- |" * len(CLASSES)]
    means = [0.0] * len(CLASSES)
    for fold, scores in results:
        row = [f1(scores[system][c]) for c in CLASSES]
        means = [m + v / len(results) for m, v in zip(means, row)]
        lines.append("| days %s | %s |" % (fold, " | ".join("%.2f" % v for v in row)))
    lines.append("| **mean** | %s |" % " | ".join("**%.2f**" % v for v in means))
    return "\n".join(lines), means


def main():
    recipe = read_recipe(os.path.join(ROOT, "training/ner/recipe.conf"))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", default=os.path.join(ROOT, "../shared/corpora/pd1998/199801-train.txt"))
    ap.add_argument("--templates", default=os.path.join(ROOT, "training/Template.dic"))
    ap.add_argument("--train-opts", default=recipe.get("TRAIN_OPTS", ""), help="ner-train options")
    ap.add_argument("--rules-opts", default=recipe.get("RULES_OPTS", ""), help="build_rules.py options")
    ap.add_argument("--folds", default=DEFAULT_FOLDS, help="test days of each fold, folds joined by ','"
                    " and each an A-B range (default %(default)s)")
    ap.add_argument("--all-days", default="1-24", help="the days split into folds (default %(default)s)")
    ap.add_argument("--jobs", type=int, default=1, help="folds built at once")
    ap.add_argument("--threads", type=int, default=1, help="ner-train threads per fold")
    ap.add_argument("--bin", default=os.path.join(ROOT, "build/bin"))
    ap.add_argument("--work", help="keep the fold directories here (default: a scratch directory)")
    ap.add_argument("--json", help="write the fold scores and means here")
    ap.add_argument("--reuse", action="store_true", help="with --work: keep what an earlier run left there"
                    " (a fold's scores, or its built directory) instead of building and scoring again")
    ap.add_argument("--models-from", help="a --work directory of an earlier run: take each fold's"
                    " Template.dic, MEneBIO and Search.txt from it and build only the rules (for rule-builder trials)")
    ap.add_argument("--build-cmd", help="shell command that fills {dir} from {train_days}")
    ap.add_argument("--eval-cmd", help="shell command that prints SCORE lines for {dir} on {test_days}")
    args = ap.parse_args()

    q = shlex.quote
    rules_cmd = ("/usr/bin/python3 training/build_rules.py --corpus {corpus} --days {train_days} --out {dir} " +
                 args.rules_opts)
    if not args.build_cmd and args.models_from:
        source = q(os.path.abspath(args.models_from)) + "/fold-{fold}"
        args.build_cmd = ("cp %s/Template.dic {dir}/ && ln -sf %s/MEneBIO {dir}/MEneBIO && "
                          "{{ [ ! -e %s/Search.txt ] || cp %s/Search.txt {dir}/; }} && " % ((source,) * 4) + rules_cmd)
    elif not args.build_cmd:
        args.build_cmd = ("cp {templates} {dir}/Template.dic && " + q(args.bin + "/ner-train") +
                          " --corpus {corpus} --days {train_days} --templates {templates} --out {dir}/MEneBIO "
                          + args.train_opts + " --threads %d" % args.threads + " && " + rules_cmd)
    if not args.eval_cmd:
        args.eval_cmd = (q(args.bin + "/ner-eval") + " --resources {dir} --corpus {corpus} --days {test_days}"
                         " --scores --no-bare")
    scratch = None
    if not args.work:
        scratch = tempfile.TemporaryDirectory(prefix="ner-folds-")
        args.work = scratch.name
    os.makedirs(args.work, exist_ok=True)

    all_days = day_set(args.all_days)
    folds = []
    for part in args.folds.split(","):
        test = day_set(part)
        folds.append(("%02d-%02d" % (min(test), max(test)) if len(test) > 1 else "%02d" % min(test),
                      day_text(test), day_text(all_days - test)))

    def log(message):
        print("folds: " + message, file=sys.stderr, flush=True)

    log("templates %s; ner-train %s; build_rules %s" % (args.templates, args.train_opts, args.rules_opts or "(defaults)"))
    start = time.time()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_fold, args, name, test, train, log) for name, test, train in folds]
        results = [(name, f.result()) for (name, _, _), f in zip(folds, futures)]
    log("all folds in %.0f s" % (time.time() - start))

    summary = {"templates": args.templates, "train_opts": args.train_opts, "rules_opts": args.rules_opts,
               "folds": {name: scores for name, scores in results}, "mean_f1": {}}
    print("F1 by day fold (train on the other days, score the fold's days); mean = mean of the folds\n")
    for system, _ in SYSTEMS:
        if not all(system in scores for _, scores in results):
            continue
        text, means = table(results, system)
        summary["mean_f1"][system] = dict(zip(CLASSES, means))
        print(text + "\n")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
