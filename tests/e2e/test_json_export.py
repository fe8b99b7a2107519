#!/usr/bin/env python3
"""End-to-end test of vexreport --format json: the output of the sample database and
of every torture case is valid against docs/vexreport-json.schema.json, jq reads it,
every reference is matched by the used_by list of its target, and a database that
fails gives one line and no file (or, cut short, the complete file of what is there).

Run as: python3 test_json_export.py --bin BUILD/bin
"""
import json
import os
import re
import shutil
import string
import subprocess
import sys
import tempfile
import unittest

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from suite_main import bin_folder  # noqa: E402
from test_torture import FATAL, REPORT_ERRORS, cases, copy_case  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "..", "docs", "vexreport-json.schema.json")
CATEGORIES = ["wrestlers", "moves", "managers", "dives", "teams", "stables"]
BIN = None


def load_schema():
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


class JsonExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.validator = load_schema()
        cls.tmp = tempfile.mkdtemp(prefix="vexreport-json.")
        cls.game = os.path.join(cls.tmp, "game")
        subprocess.run([os.path.join(BIN, "vexsample"), "--edge-cases", cls.game], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def vexreport(self, *args, cwd=None):
        return subprocess.run([os.path.join(BIN, "vexreport"), *args], cwd=cwd or self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

    def export(self, game, category, output):
        result = self.vexreport("-C", game, "--format", "json", category, output)
        return result

    def assert_valid(self, document, where):
        errors = sorted(self.validator.iter_errors(document), key=lambda e: list(e.path))
        self.assertEqual([], ["%s: %s" % (list(e.path)[:4], e.message[:200]) for e in errors[:5]], where)

    def test_the_sample_is_valid_and_read_by_jq(self):
        result = self.export(self.game, "all", "all.json")
        self.assertEqual(result.returncode, 0, result.stderr)
        path = os.path.join(self.game, "all.json")
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        self.assert_valid(document, "sample")
        self.assertEqual(list(document), ["format", "version"] + CATEGORIES)
        jq = subprocess.run(["jq", "-r", '.format, (.wrestlers | length), (.teams[0].members[0] | keys | join(","))',
                             path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(jq.returncode, 0, jq.stderr)
        self.assertEqual(jq.stdout.decode().split("\n")[:3],
                         ["vexref-export", str(len(document["wrestlers"])), "name,record"])

    def test_a_schema_missing_or_renamed_key_is_caught(self):
        # The schema must be strict enough to notice the export changing shape.
        result = self.export(self.game, "all", "-")
        document = json.loads(result.stdout)
        wrestler = document["wrestlers"][0]
        renamed = dict(wrestler)
        renamed["work_rating"] = renamed.pop("work_rate")
        missing = {k: v for k, v in wrestler.items() if k != "used_by"}
        for broken in (renamed, missing):
            self.assertFalse(self.validator.is_valid(dict(document, wrestlers=[broken])), broken.keys())

    def test_every_reference_is_in_its_targets_used_by(self):
        result = self.export(self.game, "all", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = json.loads(result.stdout)
        counts = {c: len(doc[c]) for c in ("wrestlers", "moves", "managers", "dives")}
        used_by = {c: {e["record"]: e["used_by"] for e in doc[c]} for c in counts}

        def pairs_from(users, user_kind, fields):
            found = set()
            for user in doc[users]:
                for target_kind, refs in fields(user):
                    for ref in refs:
                        if ref and 1 <= ref["record"] <= counts[target_kind]:
                            found.add((target_kind, ref["record"], user_kind, user["record"]))
            return found

        forward = set()
        forward |= pairs_from("wrestlers", "wrestlers", lambda w: [
            ("moves", w["moves"] + w["finisher"]["counters"] + [w["similar_move"], w["setup_move"],
                                                              w["secondary_finisher"]]),
            ("dives", w["dives"]), ("managers", w["managers"])])
        forward |= pairs_from("moves", "moves", lambda m: [
            ("moves", [m["first_counter"], m["second_counter"], m["breakable_with"]] +
             [c[k] for c in m["style_counters"] for k in ("first", "second")])])
        forward |= pairs_from("dives", "dives", lambda d: [("moves", [d["first_counter"], d["second_counter"]])])
        forward |= pairs_from("teams", "teams", lambda t: [
            ("moves", [t["finisher"]["first_move"], t["finisher"]["second_move"]] if t["finisher"] else []),
            ("wrestlers", [m for m in t["members"] if m["record"] is not None])])
        forward |= pairs_from("stables", "stables", lambda s: [("wrestlers", s["members"]),
                                                               ("managers", s["managers"])])
        backward = set()
        for kind, by_record in used_by.items():
            for record, lists in by_record.items():
                for user_kind, users in lists.items():
                    names = [u["record"] for u in users]
                    self.assertEqual(len(names), len(set(names)), (kind, record, user_kind))
                    backward |= {(kind, record, user_kind, u) for u in names}
        self.assertTrue(forward)
        self.assertEqual(forward - backward, set())
        self.assertEqual(backward - forward, set())

    def test_teams_agree_with_the_check(self):
        # Read apart, by the rules the documents give: a member stands for a wrestler of
        # its name with letter case of a-z aside, and the check says so where the
        # spelling differs; a finisher's second part is a move only by a leading number
        # in the move list.
        games = [self.game]
        for case in cases():
            if case not in FATAL and case not in REPORT_ERRORS:
                game = os.path.join(self.tmp, "agree", case)
                shutil.rmtree(game, ignore_errors=True)
                copy_case(case, game)
                games.append(game)
        compared = 0
        for game in games:
            with self.subTest(game=os.path.basename(game)):
                result = self.export(game, "all", "-")
                self.assertEqual(result.returncode, 0, result.stderr)
                doc = json.loads(result.stdout)
                check = self.vexreport("-C", game, "check", "-")
                said = {}  # (team, member) -> what the check says of it
                for line in check.stdout.decode("utf-8").splitlines():
                    found = re.match(r"data/teams\.dat: record (\d+) \(.*\): member ([12]) (.*)$", line)
                    if found:
                        said[(int(found.group(1)), int(found.group(2)))] = found.group(3)
                wrestlers = {w["record"]: w["name"] for w in doc["wrestlers"]}
                fold = str.maketrans(string.ascii_lowercase, string.ascii_uppercase)
                for team in doc["teams"]:
                    for i, member in enumerate(team["members"], 1):
                        compared += 1
                        what = said.get((team["record"], i), "")
                        where = (team["record"], i, member, what)
                        if member["record"] is None:
                            self.assertTrue(what == "is empty" or what.endswith("matches no wrestler"), where)
                            continue
                        name = wrestlers[member["record"]]
                        self.assertEqual(name.translate(fold), member["name"].translate(fold), where)
                        self.assertEqual(what.endswith("whose name differs in letter case"), name != member["name"],
                                         where)
                    finisher = team["finisher"]
                    if finisher and finisher["kind"] == "double_team":
                        number = re.match(r" *([+-]?\d+)", finisher["second_text"])
                        move = int(number.group(1)) if number else 0
                        expected = move if 1 <= move <= len(doc["moves"]) else None
                        second = finisher["second_move"]
                        self.assertEqual(second and second["record"], expected, finisher)
        self.assertGreater(compared, 20)

    def test_one_category_to_standard_output(self):
        result = self.export(self.game, "dives", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        self.assert_valid(document, "dives")
        self.assertEqual(list(document), ["format", "version", "dives"])

    def test_every_torture_case_gives_valid_json_or_one_line(self):
        for case in cases():
            with self.subTest(case=case):
                game = os.path.join(self.tmp, "torture", case)
                shutil.rmtree(game, ignore_errors=True)
                copy_case(case, game)
                result = self.export(game, "all", "out.json")
                output = os.path.join(game, "out.json")
                message = FATAL.get(case)
                kept = False
                if message is None and case in REPORT_ERRORS:
                    (message, kept), = REPORT_ERRORS[case].values()
                lines = result.stderr.decode(errors="replace").splitlines()
                if message is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    kept = True
                else:
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(lines, ["vexreport: " + message])
                self.assertEqual(os.path.exists(output), kept)
                if kept:
                    with open(output, encoding="utf-8") as f:
                        self.assert_valid(json.load(f), case)

    def test_control_bytes_and_quotes_in_names_come_out_escaped(self):
        game = os.path.join(self.tmp, "torture", "nul-bytes-here")
        shutil.rmtree(game, ignore_errors=True)
        copy_case("nul-bytes", game)
        result = self.export(game, "all", "-")
        self.assertEqual(result.returncode, 0, result.stderr)
        text = result.stdout.decode("utf-8")
        self.assertFalse(any(ord(c) < 0x20 and c != "\n" for c in text))
        names = [e["name"] for c in CATEGORIES for e in json.loads(text)[c]]
        self.assertTrue(any("\0" in n for n in names), names[:10])


if __name__ == "__main__":
    BIN = bin_folder("vexreport", "vexsample")
    unittest.main(argv=sys.argv, verbosity=2)
