"""The torture set as the tests read it: every case is the sound database of
tests/torture/base with the files of CASE/data put over it (a file there takes the
place of base's file of that name, or is one base lacks) and the files named in
CASE/removed taken away.

    from torture_set import cases, copy_case
"""
import os
import shutil

TORTURE = os.path.dirname(os.path.abspath(__file__))
BASE = "base"
# The file of a case that names, one a line, the files of base it lacks.
REMOVED = "removed"


def cases():
    """The names of the cases, base among them."""
    return sorted(name for name in os.listdir(TORTURE)
                  if any(os.path.exists(os.path.join(TORTURE, name, part)) for part in ("data", REMOVED)))


def removed_files(case):
    path = os.path.join(TORTURE, case, REMOVED)
    if not os.path.exists(path):
        return []
    with open(path, encoding="ascii") as f:
        return [line for line in f.read().splitlines() if line]


def copy_case(case, game):
    """Writes the case's whole database to GAME/data."""
    data = os.path.join(game, "data")
    shutil.copytree(os.path.join(TORTURE, BASE, "data"), data, symlinks=True)
    for name in removed_files(case):
        os.remove(os.path.join(data, name))
    own = os.path.join(TORTURE, case, "data")
    if case == BASE or not os.path.isdir(own):
        return
    for name in os.listdir(own):
        source, target = os.path.join(own, name), os.path.join(data, name)
        if os.path.isdir(target) and not os.path.islink(target):
            shutil.rmtree(target)
        elif os.path.lexists(target):
            os.remove(target)
        if os.path.isdir(source):
            shutil.copytree(source, target, symlinks=True)
        else:
            shutil.copy2(source, target)
