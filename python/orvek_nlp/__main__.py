"""`python3 -m orvek_nlp`: the orvek-nlp command (see orvek_nlp.cli)."""
import sys

from .cli import main

sys.exit(main())
