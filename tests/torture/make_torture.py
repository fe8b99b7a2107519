#!/usr/bin/env python3
"""Writes the torture set: one small malformed database per case, all made from
one small sound database ("base"). base/data holds the whole of it; CASE/data holds
only the files in which a case differs from base (or that base lacks), and
CASE/removed the names of base's files that the case lacks (torture_set.py puts a
case together).

    python3 tests/torture/make_torture.py

The databases are checked in; this script says how each was made and rewrites
them. What each case must do is in tests/e2e/test_torture.py. Two cases are made
by the test itself instead, because their files would be large or cannot live in
a repository: lines of 1 MB, and a data folder that takes no new files.
"""
import os
import shutil

from torture_set import BASE, REMOVED

HERE = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"


def record(lines_per_record, fields):
    """The lines of one record: {line number: text}, every other line empty."""
    out = []
    for n in range(1, lines_per_record + 1):
        value = fields.get(n, b"")
        out.append(value if isinstance(value, bytes) else str(value).encode("cp437"))
    return out


def indexed(count, records, lines_per_record):
    lines = [str(count).encode()]
    for fields in records:
        lines += record(lines_per_record, fields)
    return lines


def text(lines, end=CRLF, final=True):
    return end.join(lines) + (end if final else b"")


# --- the sound database every case starts from ---------------------------------

WRESTLERS = [
    {1: "Rex Rey", 3: 1, 4: 2, 5: 1024 + 3, 53: "Rex Driver", 54: 65536 + 4, 55: 3 * 65536 + 2, 56: 4,
     57: "Good", 58: "7", 59: "6", 60: "[Chair", 61: 1, 62: 2, 65: "Fair", 66: 3, 67: "245", 69: 5,
     78: "The Storm", 79: 0, 80: "Tulsa", 81: "6 ft 2", 84: 1, 85: 2, 90: 6},
    {1: "ace Miller", 3: 5, 53: "Ace Crusher", 54: 0, 57: "5", 58: "5", 59: "5", 60: "Top Rope Dive",
     63: 2, 67: "9", 79: 1, 81: "5 ft 9", 90: 1},
    {1: "Bo Kragg", 3: 4, 4: 4, 53: "Kragg Lock", 54: 65536 + 1, 56: 2, 57: "3", 58: "2", 59: "1", 67: "10",
     80: "Fargo", 86: 2, 90: 2 + 8 + 512},
]
MOVES = [
    {1: "Arm Drag", 2: 12, 3: 2},
    {1: "the Body Slam", 2: 1024 + 18, 3: 2 * 65536 + 1, 6: 3 * 128 + 4 * 262144, 7: 1 + 5 * 4096},
    {1: "Clothesline", 2: 15, 9: 2},
    {1: "Piledriver", 2: 2048 + 30, 3: 65536 + 3, 15: 4 * 4096},
    {1: "Suplex", 2: 20},
]
MANAGERS = [
    {1: "Lady Vesper", 2: "Steel Chair", 3: 75},
    {1: "Doc Harmon", 3: 0},
]
DIVES = [
    {1: "the Moonsault", 2: 30, 3: 1, 6: 3 * 128},
    {1: "Top Rope Elbow", 2: 1024 + 25, 3: 0, 6: 0},
]
TEAMS = [
    ("Rex Rey", "Bo Kragg", "Storm Front", "!1-4/Reey"),
    ("ace Miller", "Bo Kragg", "", "&Doomsday Device/x"),
]
STABLES = [
    ("The Union", [1, 3], [1, 0, 0, 0]),
    ("Lone Wolves", [], [2, 0, 0, 0]),
]


def team_lines(teams, count=None):
    lines = [str(len(teams) if count is None else count).encode()]
    for first, second, name, finisher in teams:
        lines += [v if isinstance(v, bytes) else v.encode("cp437") for v in (first, second, name, finisher)]
        lines += [b"0"] * 6
    return lines


def stable_lines(stables, count=None):
    lines = [str(len(stables) if count is None else count).encode()]
    for name, members, managers in stables:
        lines.append(name.encode("cp437"))
        lines.append(str(len(members)).encode())
        lines += [str(m).encode() for m in members]
        lines += [str(m).encode() for m in managers]
        lines += [b""] * 17
    return lines


def base_files():
    return {
        "vex.inf": text([b"3", b"5", b"2"]),
        "wrestlrs.dat": text(indexed(3, WRESTLERS, 120)),
        "moves.dat": text(indexed(5, MOVES, 27)),
        "managers.dat": text(indexed(2, MANAGERS, 10)),
        "dives.dat": text(indexed(2, DIVES, 10)),
        "teams.dat": text(team_lines(TEAMS)),
        "stables.dat": text(stable_lines(STABLES)),
    }


def index_of(data, lines_per_record):
    """The record index the system writes for a record file."""
    offsets = []
    pos = data.index(CRLF) + 2
    while pos < len(data):
        offsets.append(pos)
        for _ in range(lines_per_record):
            pos = data.index(CRLF, pos) + 2
    return b"".join(b" %d \r\n" % o for o in offsets)


# --- the cases -------------------------------------------------------------------

def cases():
    c = {}
    c["base"] = base_files()

    def variant(**changes):
        files = base_files()
        for name, value in changes.items():
            name = name.replace("_", ".")
            if value is None:
                files.pop(name)
            else:
                files[name] = value
        return files

    # data/vex.inf
    c["missing-vex-inf"] = variant(vex_inf=None)
    c["empty-vex-inf"] = variant(vex_inf=b"")
    c["short-vex-inf"] = variant(vex_inf=text([b"3", b"5"]))
    c["vex-inf-not-a-number"] = variant(vex_inf=text([b"3", b"five", b"2"]))
    c["vex-inf-negative"] = variant(vex_inf=b"-3,5,2\r\n")
    c["vex-inf-count-too-large"] = variant(vex_inf=text([b"3", b"5", b"999999999"]))

    # missing record files, and one that is a folder
    for name in ("wrestlrs.dat", "moves.dat", "managers.dat", "dives.dat", "teams.dat", "stables.dat"):
        c["missing-" + name.split(".")[0]] = variant(**{name.replace(".", "_"): None})
    c["record-file-is-a-folder"] = variant(wrestlrs_dat={"keep": b""})

    # header counts against data/vex.inf
    c["header-count-above-vex-inf"] = variant(vex_inf=text([b"2", b"5", b"2"]))
    c["header-count-below-vex-inf"] = variant(vex_inf=text([b"5", b"7", b"2"]))
    c["header-count-impossible"] = variant(dives_dat=text([b"10000001"] + indexed(2, DIVES, 10)[1:]))
    # a count far beyond what the file's bytes could hold, yet within the limit
    c["vex-inf-count-above-file-size"] = variant(vex_inf=text([b"3", b"5", b"40"]))
    c["header-count-negative"] = variant(dives_dat=text([b"-2"] + indexed(2, DIVES, 10)[1:]))
    c["header-not-a-number"] = variant(moves_dat=text([b"moves"] + indexed(5, MOVES, 27)[1:]))

    # a record file that ends inside its last record, and one cut by the end-of-file mark
    wrestlers = indexed(3, WRESTLERS, 120)
    c["record-ends-inside"] = variant(wrestlrs_dat=text(wrestlers[:1 + 240 + 60], final=False),
                                      moves_dat=text(indexed(5, MOVES, 27)[:1 + 4 * 27 + 2]))
    cut = text(wrestlers[:1 + 240]) + b"\x1a" + text(wrestlers[1 + 240:])
    c["end-of-file-mark"] = variant(wrestlrs_dat=cut)
    # a record file cut short after its first record, at a line end
    c["record-file-cut-short"] = variant(dives_dat=text(indexed(2, DIVES, 10)[:1 + 10]))

    # index files that cannot be right: rebuilt in memory, left on disk as they are
    base = base_files()
    good = index_of(base["wrestlrs.dat"], 120)
    c["index-fewer-lines"] = variant(wrestlrs_idx=CRLF.join(good.split(CRLF)[:2]) + CRLF)
    c["index-garbage"] = variant(moves_idx=b" abc \r\n 12x \r\n\x00\xff\r\n !! \r\n \r\n")
    managers_index = index_of(base["managers.dat"], 10).split(CRLF)
    c["index-offset-outside-file"] = variant(managers_idx=CRLF.join([managers_index[0], b" 999999 "]) + CRLF)
    dives_index = index_of(base["dives.dat"], 10).split(CRLF)
    c["index-offsets-not-increasing"] = variant(dives_idx=CRLF.join([dives_index[1], dives_index[0]]) + CRLF)
    # A plausible index is trusted, even when the record file changed after it was
    # written: here the first wrestler's name grew by four bytes.
    stale = [dict(w) for w in WRESTLERS]
    stale[0][1] = "Rex Rey Jr."
    c["index-stale-but-plausible"] = variant(wrestlrs_dat=text(indexed(3, stale, 120)), wrestlrs_idx=good)

    # references beyond every list
    far = [dict(w) for w in WRESTLERS]
    far[0].update({3: 1023, 4: 6, 53: "Far Finisher", 54: 65535, 55: 65535 * 65536 + 9, 56: 4294967295,
                   61: 99, 62: 3, 63: 4294967295, 66: 77, 69: 99999999999, 84: 3, 85: 1023})
    far_moves = [dict(m) for m in MOVES]
    far_moves[0].update({3: 65535, 6: 1023 * 128 + 16383 * 262144, 7: 4095 + 4095 * 4096, 8: 6 + 6 * 4096})
    far_dives = [dict(d) for d in DIVES]
    far_dives[0].update({3: 65535, 6: 1023 * 128})
    far_teams = [("Rex Rey", "Bo Kragg", "Far Team", "!999-6/Reey"), ("ace Miller", "Bo Kragg", "", "!-1-2")]
    far_stables = [("Far Stable", [4, 0, 999, 4294967295], [3, 99, 0, 4294967295])]
    c["references-beyond-lists"] = variant(
        wrestlrs_dat=text(indexed(3, far, 120)), moves_dat=text(indexed(5, far_moves, 27)),
        dives_dat=text(indexed(2, far_dives, 10)), teams_dat=text(team_lines(far_teams)),
        stables_dat=text(stable_lines(far_stables)))

    # "!" finishers without a "-"
    c["finisher-bang-without-dash"] = variant(teams_dat=text(team_lines(
        [("Rex Rey", "Bo Kragg", "", "!Spike Piledriver/Reey"), ("ace Miller", "Bo Kragg", "", "!"),
         ("Rex Rey", "ace Miller", "Slash", "!/Reey")])))

    # teams and stables files ending early
    teams = team_lines(TEAMS + [("Bo Kragg", "Rex Rey", "Third", "!2-3/Boag")])
    # Two whole teams, then the third's members and name: its finisher line is missing.
    c["teams-end-early"] = variant(teams_dat=text(teams[:1 + 20 + 3]))
    # The third team without the six lines after its finisher, which nothing reads.
    c["teams-unread-lines-missing"] = variant(teams_dat=text(teams[:1 + 20 + 4]))
    c["teams-count-only"] = variant(teams_dat=b"4\r\n")
    c["teams-empty-file"] = variant(teams_dat=b"")
    stables = stable_lines(STABLES + [("Third Stable", [2], [1, 2, 0, 0])])
    # Two whole stables (25 and 23 lines), then the third's name, count, member and
    # two of its four managers.
    c["stables-end-early"] = variant(stables_dat=text(stables[:1 + 25 + 23 + 5]))
    # The third stable whole up to its managers, without the 17 lines nothing reads.
    c["stables-unread-lines-missing"] = variant(stables_dat=text(stables[:1 + 25 + 23 + 7]))

    # NUL bytes and other binary junk inside lines
    nul = [dict(w) for w in WRESTLERS]
    nul[0].update({1: b"Rex\x00Rey", 3: b"1\x002", 57: b"\x00\xff\xfe", 67: b"24\x005"})
    nul[1].update({1: b"\x00ace", 90: b"\x001"})
    nul_moves = [dict(m) for m in MOVES]
    nul_moves[2].update({1: b"Clothes\x00line", 2: b"\xff15"})
    c["nul-bytes"] = variant(wrestlrs_dat=text(indexed(3, nul, 120)), moves_dat=text(indexed(5, nul_moves, 27)),
                             teams_dat=text(team_lines([(b"Rex\x00Rey", "Bo Kragg", "", b"!1-4\x00/Reey")])))

    # line ends other than CR LF: the same database as base
    for name, end in (("cr-only", b"\r"), ("lf-only", b"\n")):
        files = base_files()
        c[name] = {k: v.replace(CRLF, end) for k, v in files.items()}
    mixed = base_files()
    c["mixed-line-ends"] = {k: v.replace(CRLF, [b"\r", b"\n", CRLF][i % 3]) for i, (k, v) in enumerate(mixed.items())}
    return c


def write_case(folder, files, base):
    """The files that differ from base, and the list of base's files the case lacks."""
    data = os.path.join(folder, "data")
    removed = sorted(name for name in base if name not in files)
    if removed:
        with open(os.path.join(folder, REMOVED), "w", encoding="ascii") as f:
            f.write("".join(name + "\n" for name in removed))
    for name, value in sorted(files.items()):
        if files is not base and base.get(name) == value:
            continue
        path = os.path.join(data, name)
        if isinstance(value, dict):
            os.makedirs(path, exist_ok=True)
            for inner, content in value.items():
                with open(os.path.join(path, inner), "wb") as f:
                    f.write(content)
        else:
            os.makedirs(data, exist_ok=True)
            with open(path, "wb") as f:
                f.write(value)


def main():
    made = cases()
    for entry in os.listdir(HERE):
        path = os.path.join(HERE, entry)
        if os.path.isdir(path) and entry not in made and not entry.startswith("_"):
            shutil.rmtree(path)
    for name, files in made.items():
        folder = os.path.join(HERE, name)
        shutil.rmtree(os.path.join(folder, "data"), ignore_errors=True)
        if os.path.exists(os.path.join(folder, REMOVED)):
            os.remove(os.path.join(folder, REMOVED))
        os.makedirs(folder, exist_ok=True)
        write_case(folder, files, made[BASE])


if __name__ == "__main__":
    main()
