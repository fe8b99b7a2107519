"""The command line every end-to-end suite takes: --bin FOLDER (where the programs
were built), then unittest's own arguments.

    if __name__ == "__main__":
        BIN = bin_folder("vexref", "vexreport")
        unittest.main(argv=sys.argv, verbosity=2)
"""

import argparse
import os
import sys


def bin_folder(*programs):
    """The --bin folder, made absolute, once it holds every one of `programs` (the
    suite ends with a message otherwise); unittest's arguments stay in sys.argv."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args, rest = parser.parse_known_args()
    folder = os.path.abspath(args.bin)
    for program in programs:
        if not os.path.exists(os.path.join(folder, program)):
            sys.exit("%s not built in %s" % (program, folder))
    sys.argv[1:] = rest
    return folder
