#!/usr/bin/env python3
"""tools/check-proofs.py: record reading, the lines it reads from brains and referees, the rules'
fives, and its verdicts end to end against small fake brains.

    python3 tests/tools/check_proofs_test.py   (MORROW_ROOT: the project root, else ../.. from here)
"""
import contextlib
import importlib.machinery
import io
import json
import os
import shlex
import shutil
import sys
import tempfile
import textwrap
import types
import unittest

ROOT = os.environ.get("MORROW_ROOT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The tool's file name has a hyphen or lives outside any package: load it by path.
loader = importlib.machinery.SourceFileLoader("check_proofs", os.path.join(ROOT, "tools", "check-proofs.py"))
cp = types.ModuleType(loader.name)
loader.exec_module(cp)

# A brain that answers from a script: per stone count on the board, the MESSAGE lines it writes
# and the cells it would play (the first free one). END arriving before its move line is what a
# referee must never do: the fake then leaves without a move, as a real brain's answer would be
# worthless. Every line it reads and writes goes to its log.
FAKE = textwrap.dedent(r'''
    import json, os, select, sys, time
    script = json.load(open(sys.argv[1]))
    log = open(script["log"], "a")
    log.write("pid %d\n" % os.getpid()); log.flush()
    buf = b""
    def read_line(timeout=None):
        global buf
        while b"\n" not in buf:
            if not select.select([0], [], [], timeout)[0]:
                return None
            chunk = os.read(0, 4096)
            if not chunk:
                return ""
            buf += chunk
        line, buf = buf.split(b"\n", 1)
        log.write("< " + line.decode() + "\n"); log.flush()
        return line.decode().strip()
    def say(text):
        log.write("> " + text + "\n"); log.flush()
        print(text, flush=True)
    while True:
        line = read_line()
        if line in ("", "END"):
            break
        if line.startswith("START"):
            say("OK")
        elif line == "BOARD":
            stones = {}
            while True:
                line = read_line()
                if line in ("DONE", ""):
                    break
                x, y, c = map(int, line.split(","))
                stones[(x, y)] = c
            turn = script.get(str(len(stones)), script["default"])
            if turn.get("hang"):
                time.sleep(60)
            for text in turn.get("lines", []):
                say(text)
            if read_line(script.get("end_wait", 0.02)) == "END":
                log.write("END before the move\n")
                break
            cells = [tuple(map(int, c.split(","))) for c in turn["cells"]]
            say("%d,%d" % next(c for c in cells if c not in stones))
''')


def depth(d, v, best="0,0", cut=False):
    return "MESSAGE depth %d value %d nodes 100 time 5 ms best %s%s" % (d, v, best, " cut" if cut else "")


class Fakes:
    """Writes fake brains to a temporary folder; each gets its own script and log."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="check-proofs-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "fake.py"), "w") as f:
            f.write(FAKE)

    def brain(self, name, script):
        log = os.path.join(self.dir, name + ".log")
        script = dict(script, log=log)
        path = os.path.join(self.dir, name + ".json")
        with open(path, "w") as f:
            json.dump(script, f)
        return " ".join(shlex.quote(p) for p in (sys.executable, os.path.join(self.dir, "fake.py"), path)), log

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path


def read_log(path):
    with open(path) as f:
        return [line.strip() for line in f]


def run_tool(*args):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = cp.main([str(a) for a in args])
    return status, out.getvalue().splitlines()


class RecordTest(unittest.TestCase):
    def test_sgf_games_give_morrow_colour_opening_rule_and_cells(self):
        text = ("(;FF[4]GM[4]GN[1]EV[brain x rapfi]RU[1]SZ[15]PB[brain]PW[rapfi]RE[B+1]TE[]\n"
                ";B[hh]C[opening move];W[hi]C[opening move];B[ii]C[opening move]\n;W[jj]C[12ms];B[kh]C[900ms])\n"
                "(;FF[4]GM[4]GN[2]EV[rapfi x brain]RU[1]SZ[20]PB[rapfi]PW[brain]RE[W+1]TE[]\n;B[aa]C[5ms];W[tb]C[9ms])\n")
        first, second = cp.sgf_games(text, "brain")
        self.assertEqual((first.label, first.size, first.rule, first.colours, first.opening), ("1", 15, 1, {0}, 3))
        self.assertEqual(first.moves, [(7, 7), (7, 8), (8, 8), (9, 9), (10, 7)])
        self.assertEqual((second.size, second.colours, second.opening, second.moves), (20, {1}, 0, [(0, 0), (19, 1)]))

    def test_judge_run_folder_gives_cells_as_column_row_and_counts_swap2_stones_as_opening(self):
        fakes = Fakes(self)
        folder = os.path.join(fakes.dir, "judge-run")
        os.mkdir(folder)
        with open(os.path.join(folder, "job.json"), "w") as f:
            json.dump({"game_config": {"rows": 20, "cols": 20, "rules": "caro"}}, f)
        with open(os.path.join(folder, "results.json"), "w") as f:
            json.dump([
                {"index": 1, "black": "brain", "white": "rapfi", "opening": "10,10 11,10 11,11",
                 "moves": "k10 l10 l11 c4 d5"},
                # swap2: proposal, two more stones, then the chooser's stone; all opening
                {"index": 2, "black": "rapfi", "white": "brain", "opening": "swap2",
                 "moves": "k10,l10,l11 a0,b1 c2 e7 f8"},
                {"index": 3, "black": "brain", "white": "rapfi", "opening": "swap2",
                 "moves": "k10,l10,l11 SWAP e7"},
                {"index": 4, "black": "brain", "white": "rapfi", "opening": "swap2", "reason": "void"},
            ], f)
        with contextlib.redirect_stderr(io.StringIO()):
            games = cp.read_record(folder, "brain")
        self.assertEqual([g.label for g in games], ["1", "2", "3"])
        one, two, three = games
        self.assertEqual((one.size, one.rule, one.colours, one.opening), (20, 8, {0}, 3))
        self.assertEqual(one.moves, [(10, 10), (10, 11), (11, 11), (4, 2), (5, 3)])
        self.assertEqual((two.colours, two.opening, len(two.moves)), ({1}, 6, 8))
        self.assertEqual((three.opening, three.moves[-1]), (3, (7, 4)))


class LineTest(unittest.TestCase):
    def test_claim_is_the_last_complete_iteration_when_proven(self):
        self.assertEqual(cp.claim_of([depth(0, 29991)]), 29991)
        self.assertEqual(cp.claim_of(["MESSAGE REALTIME BEST 1,1", depth(7, 120), depth(8, -29990),
                                      depth(9, 40, cut=True)]), -29990)
        self.assertIsNone(cp.claim_of([depth(8, 29990), depth(9, 300)]))  # an earlier proof does not count
        self.assertIsNone(cp.claim_of([depth(3, 28999), depth(4, 29500, cut=True)]))

    def test_referee_eval_mates_and_numbers(self):
        speed = "MESSAGE Speed 816K | Depth 24-17 | Eval %s | Node 195K | Time 240ms"
        self.assertEqual(cp.mate_of_eval([speed % "30", speed % "+M21"]), (1, "+M21"))
        self.assertEqual(cp.mate_of_eval([speed % "M3"]), (1, "M3"))
        self.assertEqual(cp.mate_of_eval([speed % "-M8"]), (-1, "-M8"))
        self.assertEqual(cp.mate_of_eval([speed % "+M9", speed % "-412"]), (0, "-412"))
        self.assertEqual(cp.mate_of_eval(["MESSAGE nothing"])[0], 0)


class RuleTest(unittest.TestCase):
    SIZE = 15

    def wins(self, rule, colour, own, other=(), at=None):
        stones = {c: colour for c in own}
        stones.update({c: 1 - colour for c in other})
        return cp.makes_five(stones, at or own[-1], colour, rule, self.SIZE)

    def test_fives_by_rule(self):
        five = [(x, 7) for x in range(3, 8)]
        six = [(x, 7) for x in range(3, 9)]
        for rule in (0, 1, 4, 8):
            self.assertTrue(self.wins(rule, 0, five), rule)
        self.assertFalse(self.wins(0, 0, five[:4]))
        self.assertTrue(self.wins(0, 0, six))
        self.assertTrue(self.wins(8, 0, six, other=[(2, 7), (9, 7)]))  # caro: an overline wins even closed
        self.assertFalse(self.wins(1, 0, six))
        self.assertFalse(self.wins(4, 0, six))  # renju: black's overline is no five
        self.assertTrue(self.wins(4, 1, six))
        # caro: an exact five closed at both ends by the opponent does not win; one end or the edge does
        self.assertFalse(self.wins(8, 1, five, other=[(2, 7), (8, 7)]))
        self.assertTrue(self.wins(8, 1, five, other=[(2, 7)]))
        self.assertTrue(self.wins(8, 1, [(x, 7) for x in range(0, 5)], other=[(5, 7)]))
        self.assertTrue(self.wins(0, 0, [(3, 3), (4, 4), (6, 6), (7, 7), (5, 5)]))  # the stone in the middle
        self.assertTrue(self.wins(0, 0, [(10, 0), (9, 1), (8, 2), (7, 3), (6, 4)]))

    def test_five_cells_tell_a_four_to_block(self):
        stones = {(x, 7): 0 for x in range(6, 10)}
        self.assertEqual(sorted(cp.five_cells(dict(stones), 0, 0, self.SIZE)), [(5, 7), (10, 7)])
        stones[(5, 7)] = 1
        self.assertEqual(cp.five_cells(stones, 0, 0, self.SIZE), [(10, 7)])
        stones[(11, 7)] = 0  # 10,7 would now make six: a four no longer under exact five
        self.assertEqual(cp.five_cells(stones, 0, 1, self.SIZE), [])


class VerdictTest(unittest.TestCase):
    """The tool against fake brains: positions files hold Morrow's position to move."""

    def setUp(self):
        self.fakes = Fakes(self)

    def tool(self, position, brain, referee, *more):
        path = self.fakes.file("positions.txt", position + "\n")
        status, lines = run_tool(path, "--brain", brain, "--referee", referee, "--ms", 50, "--referee-ms", 50, *more)
        self.assertEqual(status, 0)
        return lines

    def test_talk_waits_for_the_move_before_end_and_kills_a_hung_brain(self):
        brain, log = self.fakes.brain("brain", {"end_wait": 0.3, "default": {"lines": [depth(3, 5)], "cells": ["7,7"]}})
        lines, move = cp.converse(shlex.split(brain), None, cp.board_commands(15, 0, 50, [(1, 1), (2, 2)]), 50)
        self.assertEqual((move, lines[-1]), ((7, 7), depth(3, 5)))
        talk = read_log(log)
        self.assertNotIn("END before the move", talk)
        self.assertLess(talk.index("> 7,7"), talk.index("< END"))
        self.assertEqual(talk[talk.index("< BOARD") + 1:talk.index("< DONE")], ["< 1,1,1", "< 2,2,2"])
        self.assertIn("< INFO show_detail 1", talk)

        hung, log = self.fakes.brain("hung", {"default": {"hang": True}})
        slack, cp.SLACK_S = cp.SLACK_S, 0.3
        try:
            _, move = cp.converse(shlex.split(hung), None, cp.board_commands(15, 0, 0, []), 0)
        finally:
            cp.SLACK_S = slack
        self.assertIsNone(move)
        pid = int(read_log(log)[0].split()[1])
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)

    def test_referee_confirms_before_after_the_move_or_after_the_forced_block(self):
        # black 6,7 7,7 8,7 (5,7 is white's), black to move; 9,7 makes a four with one block, 10,7
        position = "p 15 6,7 5,7 7,7 0,14 8,7 1,14"
        brain, _ = self.fakes.brain("brain", {"default": {"lines": [depth(9, 29995, "9,7")], "cells": ["9,7"]}})
        cases = [({"6": "+M5"}, "referee before, +M5"),
                 ({"6": "12", "7": "-M4"}, "referee after the move, -M4"),
                 ({"6": "12", "7": "40", "8": "+M3"}, "referee after the block 10,7, +M3")]
        for evals, verdict in cases:
            script = {k: {"lines": ["MESSAGE Depth 9 | Eval %s" % v], "cells": ["0,0"]} for k, v in evals.items()}
            referee, _ = self.fakes.brain("referee", dict(script, default={"lines": ["MESSAGE Eval 0"], "cells": ["0,0"]}))
            lines = self.tool(position, brain, referee)
            self.assertEqual(lines[0], "p ply 7 (no move recorded, brain 9,7): claimed +29995 (win in 5), "
                                       "confirmed: " + verdict)
            self.assertEqual(lines[-1], "claims 1 (wins 1, losses 0), confirmed 1 (referee 1, played out 0), "
                                        "false 0, unresolved 0")

    def test_loss_claim_is_not_confirmed_by_a_lost_position_after_one_move_but_played_out(self):
        position = "p 15 6,7 5,7 7,7 0,14 8,7 1,14 0,5 2,14"
        brain, _ = self.fakes.brain("brain", {"default": {"lines": [depth(9, -29990)], "cells": ["3,14", "4,14"]}})
        # the referee finds the opponent mating after the move only; as black it plays harmless stones
        referee, log = self.fakes.brain("referee", {
            "9": {"lines": ["MESSAGE Eval +M5"], "cells": ["0,0"]},
            "default": {"lines": ["MESSAGE Eval 3"], "cells": ["0,0", "0,1", "0,2"]}})
        lines = self.tool(position, brain, referee)
        self.assertEqual(lines[0], "p ply 9 (no move recorded, brain 3,14): claimed -29990 (loss in 10), "
                                   "confirmed: played out, lost in 4 plies")
        self.assertIn("claims 1 (wins 0, losses 1), confirmed 1 (referee 0, played out 1)", lines[-1])

    def test_play_out_falsifies_unresolves_and_judges_renju_overline_without_forbid_check(self):
        brain, _ = self.fakes.brain("brain", {"default": {"lines": [depth(5, 29991)], "cells": ["9,7", "10,7", "11,7"]}})
        referee, _ = self.fakes.brain("referee", {"default": {"lines": ["MESSAGE Eval 0"], "cells": ["4,14", "14,0", "14,1"]}})
        lines = self.tool("lost 15 7,7 0,14 8,7 1,14 5,5 2,14 5,9 3,14", brain, referee)
        self.assertEqual(lines[0], "lost ply 9 (no move recorded, brain 9,7): claimed +29991 (win in 9), "
                                   "FALSE: played out, lost in 2 plies")
        self.assertEqual(lines[-1], "claims 1 (wins 1, losses 0), confirmed 0 (referee 0, played out 0), "
                                    "false 1, unresolved 0")

        lines = self.tool("long 15 7,7 0,14 8,7 1,13", brain, referee, "--playout-plies", 3)
        self.assertIn("unresolved: played out, no five in 3 plies", lines[0])

        # black's 9,7 joins 5,7..8,7 and 10,7 into six: a foul under renju
        lines = self.tool("foul 15 5,7 0,14 6,7 2,14 7,7 4,14 8,7 6,14 10,7 8,14", brain, referee,
                          "--rule", 4, "--forbid-check", os.path.join(self.fakes.dir, "none"))
        self.assertIn("FALSE: played out, lost in 1 ply (the brain played a foul (overline) at 9,7)", lines[0])

    def test_caro_and_positions_only_use_the_brain_alone(self):
        # the brain judges none of its own claims: it plays them out against itself, black here
        # making five along row 7 while white plays in the corner
        script = {str(n): {"lines": [depth(7, 29987)], "cells": [cell]}
                  for n, cell in enumerate(["8,7", "0,0", "9,7", "0,1", "10,7", "0,2", "11,7"], start=2)}
        script["default"] = {"lines": [depth(7, 29987)], "cells": ["9,7"]}
        brain, log = self.fakes.brain("brain", script)
        referee, _ = self.fakes.brain("referee", {"default": {"lines": ["MESSAGE Eval -M3"], "cells": ["0,0"]}})
        lines = self.tool("p 15 7,7 0,14", brain, referee, "--rule", 8)
        self.assertIn("confirmed: played out, won in 7 plies", lines[0])
        self.assertIn("< INFO rule 8", read_log(log))

        # in a record only Morrow's moves after the opening are asked about
        sgf = self.fakes.file("games.sgf", "(;GN[1]SZ[15]PB[rapfi]PW[brain]RE[W+1]\n;B[hh]C[opening move]"
                                           ";W[hi]C[opening move];B[ii]C[opening move];W[jj]C[3ms];B[kk]C[3ms]"
                                           ";W[ll]C[3ms];B[mm]C[3ms])")
        open(log, "w").close()
        status, lines = run_tool(sgf, "--brain", brain, "--referee", "/nowhere", "--ms", 50, "--positions-only")
        self.assertEqual(status, 0)
        self.assertEqual(lines, ["game 1 ply 4 (9,9 played, brain 0,0): claimed +29987 (win in 13)",
                                 "game 1 ply 6 (11,11 played, brain 0,1): claimed +29987 (win in 13)",
                                 "claims 2 (wins 2, losses 0), confirmed 0 (referee 0, played out 0), "
                                 "false 0, unresolved 0"])


if __name__ == "__main__":
    unittest.main()
