"""The classifier trainer: makes resources/classifier (Source.dat, SVMModel and
TermScheme.txt) from the headline corpus. train_classifier.py is its command line and walks
through the steps; each module holds one of them:

- corpus: the corpus and its class names, segmentation and the terms of a scheme, the
  development split, the documents file the tools read
- vocabulary: the Source.dat tables (vocabulary cut, BM25 weights, merge table, labels)
- tools: the build's clf-vectors and clf-classify, and the vectors they write as a matrix
- learners: the per-class linear learners (NB-SVM, plain linear SVM, their sum)
- sigmoid: the pairwise probability sigmoids, fitted as svm-train -b 1 fits them
- svm_model: the LIBSVM model file, its weights as whole multiples of a step
- resources: the chosen settings and the training of one resource directory
- evaluation: scores of answers and the LinearSVC baselines
- screening: settings compared by cross-validation (--screen)
"""
import os
import sys

# One BLAS and OpenMP thread, set before numpy and LIBSVM's tools start: sums then come in
# the same order whatever the machine's cores, so the model's numbers (rho, probA, probB)
# are the same to the last digit however the trainer is started.
for _variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_variable] = "1"

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The modules build terms with the package's one term builder (orvek_nlp.terms).
sys.path.insert(0, os.path.join(ROOT, "python"))
