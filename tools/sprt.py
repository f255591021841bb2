#!/usr/bin/env python3
"""Is the brain stronger than its opponent? A sequential probability ratio test over match logs.

    tools/sprt.py LOG [LOG ...] [--elo0 0] [--elo1 10] [--alpha 0.05] [--beta 0.05]

Each LOG is what the match kit's cli_match.py prints (save its stdout): one line per game,
"game N: BLACK (black) vs WHITE (white): WIN|LOSS|DRAW for brain (...) - ...", or "... VOID - ..."
for a game that never began. Results are the brain's; a forfeit, an illegal move or a crash is
the win or loss it was scored as. Several logs are pooled; games are paired within each log.

Pairs: c-gomoku-cli plays each opening twice with the colours swapped, as games 2k-1 and 2k, so
those two games make a pair. A pair with a void game, and a game whose partner is not in the log
(the last game of an odd run), are left out of the pairs and named in the output.

Each pair scores 0, 1/2, 1, 3/2 or 2 points for the brain (a win 1, a draw 1/2): the five
pentanomial classes LL, LD, DD or WL, WD, WW. The test is a GSPRT on the pair score halved to
[0, 1], whose expectation is the per-game score s(elo) = 1 / (1 + 10^(-elo/400)) (logistic
Elo): H0 elo = --elo0 against H1 elo = --elo1, with the log-likelihood ratio in its normal
approximation, LLR = n (s1 - s0) (2 mean - s0 - s1) / (2 variance), from the pairs' mean and
variance. The bounds are ln(beta / (1 - alpha)) and ln((1 - beta) / alpha).

Prints the plain wins, losses and draws of every counted game, the pairs in the five classes
(won twice is WW, lost twice LL), the pairs' score with its Elo and a 95% interval (normal
approximation, pentanomial variance), the LLR with its bounds, and a verdict: "H1 accepted" (the
brain is stronger by elo1), "H0 accepted" (not stronger than by elo0), or "continue".
Exit status 0 when a game was read, 2 when a log cannot be read or holds no game line.
"""
import argparse
import math
import re
import sys

GAME = re.compile(r"^game (\d+): (\S+) \(black\) vs (\S+) \(white\): (WIN|LOSS|DRAW|VOID)\b")
SUMMARY = re.compile(r"^games=(\d+) wins=(\d+) losses=(\d+) draws=(\d+) .*\bvoid=(\d+)")
POINTS = {"WIN": 2, "DRAW": 1, "LOSS": 0}  # half points, so that a pair's sum stays an integer
CLASSES = ("LL", "LD", "DD/WL", "WD", "WW")
# A fifth of a pair in each class for the LLR alone: when every pair so far ended alike the
# variance is 0 and the approximation would call the test after a single pair.
PRIOR = 0.2


def read_log(text):
    """game number -> result (WIN, LOSS, DRAW or VOID), and the summary line's counts or None"""
    games, summary = {}, None
    for line in text.splitlines():
        m = GAME.match(line)
        if m:
            games[int(m.group(1))] = m.group(4)
            continue
        m = SUMMARY.match(line)
        if m:
            summary = dict(zip(("games", "wins", "losses", "draws", "void"), map(int, m.groups())))
    return games, summary


def tally(games, label=""):
    """One log's counts: plain results, pairs by class (the index is the pair's half points, so
    0 LL .. 4 WW; DD and WL pairs also apart) and the games left out of the pairs with why."""
    t = {"wins": 0, "losses": 0, "draws": 0, "void": 0, "penta": [0] * 5, "dd": 0, "wl": 0, "left": []}
    for r in games.values():
        t[{"WIN": "wins", "LOSS": "losses", "DRAW": "draws", "VOID": "void"}[r]] += 1
    for first in sorted({i - (i + 1) % 2 for i in games}):  # 2k-1, the pair's first game
        a, b = games.get(first), games.get(first + 1)
        if a is None or b is None:
            t["left"].append("%sgame %d (no partner)" % (label, first if a else first + 1))
        elif "VOID" in (a, b):
            t["left"].append("%sgames %d-%d (void)" % (label, first, first + 1))
        else:
            t["penta"][POINTS[a] + POINTS[b]] += 1
            t["dd"] += a == b == "DRAW"
            t["wl"] += {a, b} == {"WIN", "LOSS"}
    return t


def merge(tallies):
    out = {"wins": 0, "losses": 0, "draws": 0, "void": 0, "penta": [0] * 5, "dd": 0, "wl": 0, "left": []}
    for t in tallies:
        for k, v in t.items():
            out[k] = [x + y for x, y in zip(out[k], v)] if k == "penta" else out[k] + v
    return out


def score_of(elo):
    return 1 / (1 + 10 ** (-elo / 400))


def elo_of(score):
    if score <= 0:
        return -math.inf
    if score >= 1:
        return math.inf
    return -400 * math.log10(1 / score - 1)


def moments(penta):
    """mean and variance of the pair score halved to [0, 1]"""
    n = sum(penta)
    mean = sum(c * k / 4 for k, c in enumerate(penta)) / n
    var = sum(c * (k / 4 - mean) ** 2 for k, c in enumerate(penta)) / n
    return mean, var


def llr(penta, elo0, elo1):
    """the GSPRT's log-likelihood ratio of H1 against H0, normal approximation"""
    padded = [c + PRIOR for c in penta]
    mean, var = moments(padded)
    s0, s1 = score_of(elo0), score_of(elo1)
    return sum(padded) * (s1 - s0) * (2 * mean - s0 - s1) / (2 * var)


def bounds(alpha, beta):
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


def verdict(value, lower, upper):
    if value >= upper:
        return "H1 accepted"
    if value <= lower:
        return "H0 accepted"
    return "continue"


def estimate(penta):
    """the pairs' score, its Elo and the Elo's 95% interval"""
    mean, var = moments(penta)
    half = 1.96 * math.sqrt(var / sum(penta))
    return mean, elo_of(mean), elo_of(mean - half), elo_of(mean + half)


def report(t, a, out=None):
    out = out or sys.stdout  # looked up per call: a caller may have redirected it
    p = t["penta"]
    n = sum(p)
    print("games: %d (wins %d, losses %d, draws %d), void %d" % (
        t["wins"] + t["losses"] + t["draws"], t["wins"], t["losses"], t["draws"], t["void"]), file=out)
    print("pairs: %d; left out: %s" % (n, ", ".join(t["left"]) or "none"), file=out)
    print("pentanomial: " + "  ".join("%s %d" % kv for kv in zip(CLASSES, p))
          + "  (DD %d, WL %d)" % (t["dd"], t["wl"]), file=out)
    print("won twice: %d  lost twice: %d" % (p[4], p[0]), file=out)
    if n == 0:
        print("no complete pair: nothing to test", file=out)
        print("verdict: continue", file=out)
        return
    mean, elo, lo, hi = estimate(p)
    print("score: %.4f  Elo %+.1f  95%% [%+.1f, %+.1f]" % (mean, elo, lo, hi), file=out)
    lower, upper = bounds(a.alpha, a.beta)
    value = llr(p, a.elo0, a.elo1)
    print("LLR: %.3f  bounds [%.3f, %.3f]  (elo0 %g, elo1 %g, alpha %g, beta %g)" % (
        value, lower, upper, a.elo0, a.elo1, a.alpha, a.beta), file=out)
    print("verdict: %s" % verdict(value, lower, upper), file=out)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("logs", nargs="+", metavar="LOG")
    ap.add_argument("--elo0", type=float, default=0.0)
    ap.add_argument("--elo1", type=float, default=10.0)
    ap.add_argument("--alpha", type=float, default=0.05)
    ap.add_argument("--beta", type=float, default=0.05)
    a = ap.parse_args(argv)
    if not a.elo0 < a.elo1:
        ap.error("--elo0 must be below --elo1")
    if not (0 < a.alpha < 1 and 0 < a.beta < 1 and a.alpha + a.beta < 1):
        ap.error("--alpha and --beta must lie in (0, 1) with a sum below 1")
    tallies = []
    for path in a.logs:
        try:
            with open(path, errors="replace") as f:
                games, summary = read_log(f.read())
        except OSError as e:
            print("sprt: cannot read %s: %s" % (path, e), file=sys.stderr)
            return 2
        if not games:
            print("sprt: %s holds no game line" % path, file=sys.stderr)
            return 2
        t = tally(games, "%s: " % path if len(a.logs) > 1 else "")
        # a log cut short, or edited, reads fewer games than its own last line counted
        if summary and (summary["games"], summary["wins"], summary["losses"], summary["draws"],
                        summary["void"]) != (t["wins"] + t["losses"] + t["draws"], t["wins"],
                                             t["losses"], t["draws"], t["void"]):
            print("sprt: %s: the game lines do not add up to its summary line" % path, file=sys.stderr)
        tallies.append(t)
    print("logs: %s" % " ".join(a.logs))
    report(merge(tallies), a)
    return 0


if __name__ == "__main__":
    sys.exit(main())
