"""The day-fold runner with its build and eval steps replaced by small shell commands, as
another pipeline would plug in: every fold gets the other days for training, the scores
are read from SCORE lines, and the mean is the mean of the folds' F1, not pooled counts."""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDS = os.path.join(os.path.dirname(HERE), "ner", "folds.py")

# Prints SCORE lines whose counts depend on the fold: fold 1-2 finds 8 of 10 names (F1 80),
# fold 3-4 all 30 of 30 (F1 100). Pooled counts would give 95; the mean of the folds is 90.
EVAL = (sys.executable + " -c \"import sys; d = sys.argv[1]; g, c = (10, 8) if d == '1-2' else (30, 30)\n"
        "for cls in ('Nh', 'Ns', 'Ni', 'Nz', 'overall', '2+words'):\n"
        "    print('SCORE\\tmodel\\t%s\\t%d\\t%d\\t%d' % (cls, g, g, c))\" {test_days}")


def test_folds_with_plugged_in_steps(tmp_path):
    done = subprocess.run(
        [sys.executable, FOLDS, "--folds", "1-2,3-4", "--all-days", "1-4", "--work", str(tmp_path),
         "--json", str(tmp_path / "scores.json"),
         "--build-cmd", "echo {train_days} > {dir}/train_days",
         "--eval-cmd", EVAL],
        capture_output=True, universal_newlines=True, check=True)
    assert (tmp_path / "fold-01-02" / "train_days").read_text() == "3-4\n"
    assert (tmp_path / "fold-03-04" / "train_days").read_text() == "1-2\n"
    lines = done.stdout.splitlines()
    assert "| days 01-02 | 80.00 | 80.00 | 80.00 | 80.00 | 80.00 | 80.00 |" in lines
    assert "| days 03-04 | 100.00 | 100.00 | 100.00 | 100.00 | 100.00 | 100.00 |" in lines
    assert "| **mean** | **90.00** | **90.00** | **90.00** | **90.00** | **90.00** | **90.00** |" in lines
    assert "POS tags alone" not in done.stdout  # no such SCORE lines, no table
    summary = json.loads((tmp_path / "scores.json").read_text())
    assert summary["mean_f1"]["model"]["overall"] == 90.0
