"""`python3 -m orvek_nlp`: the orvek-nlp command (see orvek_nlp.cli)."""
import sys

from .cli import main

if __name__ == "__main__":
    sys.exit(main())
