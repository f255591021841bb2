#!/usr/bin/env python3
"""tools/sprt.py: pairing of a cli_match.py log's games, the pentanomial counts, the LLR's
verdicts and the Elo estimate's symmetry.

    python3 tests/tools/sprt_test.py   (MORROW_ROOT: the project root, else ../.. from here)
"""
import contextlib
import importlib.machinery
import io
import os
import shutil
import tempfile
import textwrap
import types
import unittest

ROOT = os.environ.get("MORROW_ROOT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The tool's file name has a hyphen or lives outside any package: load it by path.
loader = importlib.machinery.SourceFileLoader("sprt", os.path.join(ROOT, "tools", "sprt.py"))
sprt = types.ModuleType(loader.name)
loader.exec_module(sprt)

# Seven games as cli_match.py prints them: a pair split WL, one WD (the win a time forfeit), a
# void game with its partner, and an odd last game.
LOG = textwrap.dedent("""\
    cli_match: brain=/x/brain opponent=/x/old games=7 tc=0/1 opp_tc=0/1 board=20 openings=o.txt concurrency=1
    game 1: old (black) vs brain (white): WIN for brain (white) - old lost by five [43 plies]
        brain: 21 moves, slowest 800 ms, mean 400 ms
    game 2: brain (black) vs old (white): LOSS for brain (black) - brain lost by five [58 plies]
    game 3: brain (black) vs old (white): DRAW for brain (black) - draw (Draw by adjudication) [400 plies]
    game 4: old (black) vs brain (white): WIN for brain (white) - old lost by time: no move before turn limit + tolerance, process killed [12 plies]
    game 5: old (black) vs brain (white): VOID - old answered START with an ERROR line; no move was played
    game 6: brain (black) vs old (white): WIN for brain (black) - old lost by five [31 plies]
    game 7: brain (black) vs old (white): LOSS for brain (black) - brain lost by five [30 plies]
    opponent faults: game 4: old lost by time
    games=6 wins=3 losses=2 draws=1 forfeits=0 illegal=0 crashes=0 void=1
    """)


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        rc = sprt.main(list(argv))
    return rc, out.getvalue(), err.getvalue()


class PairTest(unittest.TestCase):
    def test_pairs_leave_out_void_and_unpaired_games_and_plain_counts_keep_them(self):
        t = sprt.tally(sprt.read_log(LOG)[0])
        self.assertEqual(t["penta"], [0, 0, 1, 1, 0])  # 1-2 WL, 3-4 DW
        self.assertEqual((t["wl"], t["dd"]), (1, 0))
        self.assertEqual((t["wins"], t["losses"], t["draws"], t["void"]), (3, 2, 1, 1))
        self.assertEqual(t["left"], ["games 5-6 (void)", "game 7 (no partner)"])

    def test_logs_pool_and_unreadable_or_empty_input_is_status_2(self):
        tmp = tempfile.mkdtemp()
        try:
            log, empty = os.path.join(tmp, "a.log"), os.path.join(tmp, "empty.log")
            with open(log, "w") as f:
                f.write(LOG)
            with open(empty, "w") as f:
                f.write("c-gomoku-cli exit status 1 after 0 s\n")
            rc, out, err = run(log, log)
            self.assertEqual(rc, 0)
            self.assertEqual(err, "")  # the game lines agree with the summary line
            self.assertIn("games: 12 (wins 6, losses 4, draws 2), void 2", out)
            self.assertIn("pentanomial: LL 0  LD 0  DD/WL 2  WD 2  WW 0  (DD 0, WL 2)", out)
            self.assertIn("%s: game 7 (no partner)" % log, out)
            self.assertEqual(run(log, os.path.join(tmp, "missing.log"))[0], 2)
            self.assertEqual(run(empty)[0], 2)
            # a log cut short no longer matches its own summary line
            with open(log, "w") as f:
                f.write(LOG.replace("game 7:", "gone 7:"))
            rc, out, err = run(log)
            self.assertEqual(rc, 0)
            self.assertIn("do not add up", err)
        finally:
            shutil.rmtree(tmp)


class TestTest(unittest.TestCase):
    lower, upper = sprt.bounds(0.05, 0.05)

    def verdict(self, penta, elo0=0, elo1=10):
        return sprt.verdict(sprt.llr(penta, elo0, elo1), self.lower, self.upper)

    def test_bounds(self):
        self.assertAlmostEqual(self.lower, -2.944, places=3)
        self.assertAlmostEqual(self.upper, 2.944, places=3)

    def test_even_results_continue(self):
        even = [10, 10, 20, 10, 10]
        self.assertAlmostEqual(sprt.llr(even, -10, 10), 0.0, places=9)
        self.assertLess(abs(sprt.llr(even, 0, 10)), 0.1)
        self.assertEqual(self.verdict(even), "continue")

    def test_one_sided_runs_cross_a_bound_but_a_single_pair_does_not(self):
        self.assertEqual(self.verdict([0, 0, 0, 0, 1]), "continue")  # no spread yet is no proof
        self.assertEqual(self.verdict([1, 0, 0, 0, 0]), "continue")
        self.assertEqual(self.verdict([0, 0, 0, 0, 40]), "H1 accepted")
        self.assertEqual(self.verdict([40, 0, 0, 0, 0]), "H0 accepted")
        # a plain edge, W and L split in every pair, is still a result given enough pairs
        self.assertEqual(self.verdict([0, 0, 300, 0, 300]), "H1 accepted")

    def test_swapping_wins_and_losses_mirrors_score_elo_and_llr(self):
        penta = [3, 5, 11, 7, 4]
        mean, elo, lo, hi = sprt.estimate(penta)
        rmean, relo, rlo, rhi = sprt.estimate(penta[::-1])
        self.assertAlmostEqual(mean + rmean, 1.0)
        self.assertAlmostEqual(elo, -relo)
        self.assertAlmostEqual(lo, -rhi)
        self.assertAlmostEqual(hi, -rlo)
        self.assertTrue(lo < elo < hi)
        self.assertAlmostEqual(sprt.llr(penta, 0, 10), -sprt.llr(penta[::-1], -10, 0))
        # a pair score of 3/4 is 3:1 odds a game: 400 log10(3) Elo
        self.assertAlmostEqual(sprt.estimate([0, 0, 1, 0, 1])[1], 190.85, places=2)


if __name__ == "__main__":
    unittest.main()
