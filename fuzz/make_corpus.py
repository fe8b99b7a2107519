#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/).

    python3 fuzz/make_corpus.py --bin BUILD/bin

The database seeds pack small databases into the "%%name" sections the database
target reads: the report fixtures, the torture set (tests/torture), and a tiny
invented database from vexsample, once without and once with its index files.
The other targets get a few hand-made inputs. The output is deterministic.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(HERE, "corpus")


def pack(data_dir):
    out = b""
    for name in sorted(os.listdir(data_dir)):
        path = os.path.join(data_dir, name)
        if os.path.isdir(path):
            out += b"%%" + name.encode() + b"/\n"
        else:
            with open(path, "rb") as f:
                out += b"%%" + name.encode() + b"\n" + f.read() + b"\n"
    return out


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def database_seeds(bin_dir):
    fixtures = os.path.join(ROOT, "tests", "reports", "fixtures")
    for name in ("examples", "teams"):
        write("fuzz_database", "fixture-" + name, pack(os.path.join(fixtures, name, "data")))
    sys.path.insert(0, os.path.join(ROOT, "tests", "torture"))
    from torture_set import cases, copy_case
    for case in cases():
        with tempfile.TemporaryDirectory() as game:
            copy_case(case, game)
            data = os.path.join(game, "data")
            # The cases of very long lines are too big for a seed; the fuzzer makes its own.
            if sum(os.path.getsize(os.path.join(data, f)) for f in os.listdir(data)
                   if os.path.isfile(os.path.join(data, f))) < 60000:
                write("fuzz_database", "torture-" + case, pack(data))
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([os.path.join(bin_dir, "vexsample"), "--edge-cases", "--seed", "7", "--wrestlers", "3", "--moves", "12",
                        "--managers", "3", "--dives", "3", "--teams", "3", "--stables", "3", tmp], check=True)
        write("fuzz_database", "sample", pack(os.path.join(tmp, "data")))
        subprocess.run([os.path.join(bin_dir, "vexreport"), "-C", tmp, "--quick", "wrestlers", "-"], check=True,
                       stdout=subprocess.DEVNULL)
        write("fuzz_database", "sample-indexed", pack(os.path.join(tmp, "data")))
        # The same files under upper-case names, as copied from a DOS disk.
        upper = os.path.join(tmp, "upper")
        os.makedirs(upper)
        for name in os.listdir(os.path.join(tmp, "data")):
            if not name.endswith(".idx"):
                shutil.copy(os.path.join(tmp, "data", name), os.path.join(upper, name.upper()))
        write("fuzz_database", "sample-upper", pack(upper))


def other_seeds():
    seeds = {
        "fuzz_finisher": [
            b"\x01Rex Rey\nMax Power\n!12-40/Reey", b"\x02Rex Rey\nMax Power\n!12-40/XX", b"\x02Rex Rey\nB\n!12-40",
            b"\x02Rex Rey\nB\n!12-Flying Stomp", b"\x01A\nB\n!1-3D Stomp/AA", b"\x00A\nB\n&Doomsday Device/Reey",
            b"\x03A\nB\nPowerbomb/Reey", b"\x02A\nB\n!Spike", b"\x02A\nB\n!-5-/", b"\x02\n\n",
        ],
        "fuzz_wrap_text": [
            b"\x38" + b"Please select a cross-reference to generate. " * 3,
            b"\x38Overwrite the existing file ?|It will be lost -- for good !",
            b"\x41" + b"/very/long/path/without/any/blank/at/all/" * 4,
            b"\x4d" + b"word " * 300, b"\x05a b c d e f g h i j ? ! -", b"\x00x", b"\xff" + b"||||" * 30,
        ],
        "fuzz_path_operations": [
            b"/home/user/reports/../x.txt\n*.txt\nx.txt", b"//etc/passwd\n*.*\nreadme", b"a/./b//c/\nr?adme.*\nreadme",
            b"../../..\n*a*b*c*d*\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", b"/\n?\n\xc3\xa9", b"rel\\dos\\path\n*\n",
        ],
        "fuzz_input_decoder": [
            b"\x19\x01\x1b[A\x1b[1;5D\x1bOP\x1b[15~", b"\x00\x00\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<35;11;6M",
            b"\x0a\x00\x1b[200~hello\r\n\x1b[201~", b"\x05\x01\x1b\x1bq\x1b[27;5;13~\x1b[113;3u",
            b"\x10\x00\xc3\xa9\xe2\x95\x94\xf0\x9f\x98\x80\xff", b"\x02\x00\x1b[M #!\x1b[32;5;5M",
            b"\x01\x00\x1b[" + b"1;" * 40 + b"m",
        ],
        "fuzz_escape_controls": [
            b'data/vex.inf: the wrestler count is not a number ("\x1b]0;PWNED\x07")',
            b"caf\xc3\xa9 \xe2\x82\xac \xc2\x9b2J \x9b \xff\xfe \xed\xa0\x80 \xf4\x90\x80\x80 \xe0\x9b",
            b"Pok\x82mon \x1b[2J \x7f \x9b", bytes(range(256)),
        ],
        "fuzz_html_escaping": [
            b"Rex <Rey> & \"Q\" 'R'", b"&amp;&lt;&#39;", bytes(range(256)), b"Pok\x82mon \x01\x02\x7f\x00 \xdb\xb0",
        ],
        "fuzz_standard_streams": [b"\x00\x00\x00", b"\x02\x00\x00", b"\x07\x03\x05", b"\x05\x07\xff"],
        "fuzz_json_escaping": [
            b'Bo "The Ox" \\ Jr', b"M\x81ller \xe1\xff \x00\x01\x1f\x7f\t\r\n", bytes(range(256)),
            b"caf\xc3\xa9 \xe2\x82\xac \xed\xa0\x80 \xf4\x90\x80\x80 \xc3",
        ],
    }
    for target, inputs in seeds.items():
        for i, data in enumerate(inputs):
            write(target, "seed-%02d" % i, data)

    menu = (b'17,66,2,13,9,wmadtsq,"",ringside.hlp\n'
            b'12,21,"Q&uick Reference",-2,"",-1\n'
            b'7,20,&Wrestlers,-1,"",-1\n7,34,&Moves,-1,"",-1\n7,44,M&anagers,-1,"",-1\n7,57,&Dives,-1,"",-1\n'
            b'9,20,"&Tag Teams",-1,"",-1\n9,34,&Stables,-1,"",-1\n12,58,&Quit,-1,"",-1\n'
            b'4,21,"Please select a cross-reference to generate.",-3,"",-1\n')
    write("fuzz_dialog_definition", "menu", menu)
    write("fuzz_dialog_definition", "menu-keys", menu + b"%%\n\t\t \x00\x0f\x00\x3b\xff\x0b\x15uw")
    write("fuzz_dialog_definition", "menu-help", menu + b"%%\n\x00\x3b\xff\x02\x12\xff\x07\x18 \x1b")
    field = (b'2,60,3,10,3,ok,"+1+2+|",\n5,5,"&Name",20,"Rex",-1\n7,5,"&Box",-2,"1",-1\n'
             b'9,30,&Ok,-1,"",-1\n')
    write("fuzz_dialog_definition", "field", field + b"%%\nAlt\x08\x08xy\x00\x4b\x00\x4d\t\x00\x0f\x0do")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="a build's bin folder (vexsample, vexreport)")
    args = parser.parse_args()
    for target in ("fuzz_database", "fuzz_finisher", "fuzz_wrap_text", "fuzz_path_operations",
                   "fuzz_input_decoder", "fuzz_dialog_definition", "fuzz_escape_controls", "fuzz_standard_streams",
                   "fuzz_html_escaping"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
    database_seeds(os.path.abspath(args.bin))
    other_seeds()


if __name__ == "__main__":
    main()
