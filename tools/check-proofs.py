#!/usr/bin/env python3
"""Are the deep brain's proven results true? A referee that thinks judges each one.

    tools/check-proofs.py RECORD [--name brain] [--rule 0|1|4|8] [--brain build/pbrain-morrow-deep]
                          [--ms 1000] [--referee rapfi|self|CMD] [--referee-cwd DIR]
                          [--referee-ms 5000] [--playout-plies 120] [--games 1,4,7]
                          [--max-claims N] [--last N] [--positions-only] [--defence] [--forbid-check PATH]

RECORD is one of:
  - a c-gomoku-cli games.sgf (cli_match.py's run folder holds one): --name is Morrow's player name
    in PB/PW ("brain" in the kit's matches); moves marked C[opening move] are the opening;
  - a judge_match.py run folder: its results.json lists each game's moves (the judge's "d4" cells:
    row letter, column number; the opening or swap2 stones first) and its job.json the board size
    and the rule;
  - a positions file, one position a line, "NAME SIZE x,y x,y ...": the moves in order, black
    first, Morrow to move next (tools/find-losses.py --positions writes them).
The rule is --rule, else the record's (SGF RU, the judge's job), else 0: 0 free-style (five or
more), 1 exact five, 4 renju, 8 caro (five or more, but an exact five with the opponent's stones
at both ends does not win).

Every position where Morrow was to move (the opening left out) is given to the deep brain for a
turn of --ms with INFO show_detail 1. Its claim is the value of its last complete iteration (a
"cut" one is left out; a "depth 0" line, the threat searches' decision, counts) when that value
is 29000 or more either way: a forced win (+) or loss (-) for Morrow, 30000 - |value| plies long.
Each claim is judged:

  referee     the referee searches for --referee-ms and reports a mate for the same side: first
              the position before the move; for a win, also the position after the brain's move
              (the opponent to move, the mate's sign turned), and when that move makes a four the
              opponent must block, the position after the block. A loss is judged before the move
              alone: a lost position after one move says nothing of the other moves.
  played out  with no mate found, the claimed winner's side is played by the deep brain at --ms,
              the other side by the referee at --referee-ms, from the position before the move.
              A five (judged here by the rule; under renju a black double three, double four or
              overline loses, found by the match kit's forbid_check, or overline alone without
              it), an illegal move (the mover loses) or a full board (a draw) ends it. The claim
              stands when the claimed winner wins; a draw makes it false; no end within
              --playout-plies plies, or a referee that gives no move, leaves it unresolved.

The referee is Rapfi from the match kit (its MESSAGE lines carry "Eval V", V a number or M<n> /
-M<n>, a mate for / against the side to move), another command that writes such lines, or the
deep brain itself at --referee-ms ("self"; caro always, as Rapfi does not play it). The brain
does not judge its own proofs: against itself every claim is played out. Every program gets its commands, then END only after its move line: a brain
reads END while it searches and answers at once. One fresh process a move, one at a time.

Prints one line per claim and last the counts. --positions-only lists the claims unjudged.
--defence (positions files): also whether the brain holds each position the referee does not
find lost, by the referee's judgement after the brain's move. Exit status 0 when it ran.
"""
import argparse
import json
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time

PROVEN = 29000
MATE = 30000
SLACK_S = 30  # beyond the turn: a program silent this long is taken to hang and is killed
MOVE_LINE = re.compile(r"^(\d+),(\d+)$")
ANCHORS = os.environ.get("ANCHORS") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "morrow-managers", "anchors")
DIRECTIONS = ((1, 0), (0, 1), (1, 1), (1, -1))


# ---------------------------------------------------------------- records

class Game:
    def __init__(self, label, size, moves, opening, colours, rule=None):
        self.label, self.size, self.moves, self.opening = label, size, moves, opening
        self.colours = colours  # Morrow's colours: 0 black, 1 white (both in a self match)
        self.rule = rule


def sgf_games(text, name):
    for number, block in enumerate(text.split("(;")[1:], 1):
        props = dict(re.findall(r"\b(PB|PW|SZ|GN|RU)\[([^\]]*)\]", block))
        moves = [(ord(m[0]) - 97, ord(m[1]) - 97) for m in re.findall(r";[BW]\[([a-z]{2})\]", block)]
        colours = {c for c, key in ((0, "PB"), (1, "PW")) if props.get(key) == name}
        rule = int(props["RU"]) if props.get("RU", "").isdigit() else None
        yield Game(props.get("GN", str(number)), int(props.get("SZ", "15")), moves,
                   len(re.findall(r"C\[opening move\]", block)), colours, rule)


def judge_cells(token):
    """A judge log entry: "d4" (row d, column 4), "d4,e5,f6" for a swap2 proposal, or SWAP."""
    if token == "SWAP":
        return []
    return [(int(c[1:]), ord(c[0]) - 97) for c in token.split(",")]


def judge_games(folder, name):
    job = json.load(open(os.path.join(folder, "job.json")))
    config = job.get("game_config", {})
    rule = {"freestyle": 0, "standard": 1, "renju": 4, "caro": 8}.get(str(config.get("rules")).lower())
    for rec in json.load(open(os.path.join(folder, "results.json"))):
        if "moves" not in rec:
            print("game %s: no moves in results.json (the game never began)" % rec.get("index"), file=sys.stderr)
            continue
        tokens = rec["moves"].split()
        if rec.get("opening") == "swap2":
            # the proposal, the answer (SWAP, one stone, or two stones and then the choice)
            kept = 3 if len(tokens) > 1 and len(judge_cells(tokens[1])) == 2 else 2
            opening = sum(len(judge_cells(t)) for t in tokens[:kept])
        else:
            opening = len(rec.get("opening", "").split())
        moves = [cell for t in tokens for cell in judge_cells(t)]
        colours = {c for c, key in ((0, "black"), (1, "white")) if rec.get(key) == name}
        yield Game(str(rec["index"]), int(config.get("rows", 20)), moves, opening, colours, rule)


def position_games(text):
    """Positions file: the last position of each line is Morrow's to judge."""
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.startswith("#"):
            continue
        moves = [tuple(map(int, f.split(","))) for f in fields[2:]]
        game = Game(fields[0], int(fields[1]), moves, len(moves), {len(moves) % 2})
        game.moves = moves + [None]  # no move recorded: the brain's own move stands for it
        yield game


def read_record(path, name):
    if os.path.isdir(path):
        if not os.path.exists(os.path.join(path, "results.json")):
            sys.exit("check-proofs: %s has no results.json (judge_match.py's run folder) "
                     "and no games.sgf was given" % path)
        return list(judge_games(path, name))
    text = open(path, encoding="latin-1").read()
    if text.lstrip().startswith("(;"):
        return list(sgf_games(text, name))
    return list(position_games(text))


# ---------------------------------------------------------------- rules

def line_through(stones, cell, colour, dx, dy, size):
    """The run of colour's stones through cell along (dx, dy), and what lies beyond its two ends
    (a colour, None for an empty cell, "edge" off the board)."""
    ends, length = [], 1
    for sign in (1, -1):
        x, y = cell[0] + sign * dx, cell[1] + sign * dy
        while stones.get((x, y)) == colour:
            length += 1
            x, y = x + sign * dx, y + sign * dy
        ends.append(stones.get((x, y)) if 0 <= x < size and 0 <= y < size else "edge")
    return length, ends


def makes_five(stones, cell, colour, rule, size):
    """Does colour's stone on cell (already placed in stones) win under the rule?"""
    for dx, dy in DIRECTIONS:
        n, ends = line_through(stones, cell, colour, dx, dy, size)
        if n == 5 and rule == 8 and ends == [1 - colour, 1 - colour]:
            continue
        if n == 5 or (n > 5 and (rule in (0, 8) or (rule == 4 and colour == 1))):
            return True
    return False


def makes_overline(stones, cell, colour, size):
    return any(line_through(stones, cell, colour, dx, dy, size)[0] > 5 for dx, dy in DIRECTIONS)


def stones_of(moves):
    return {cell: i % 2 for i, cell in enumerate(moves)}


def five_cells(stones, colour, rule, size):
    """The empty cells where colour would win at once."""
    out = []
    for x in range(size):
        for y in range(size):
            if (x, y) not in stones:
                stones[(x, y)] = colour
                if makes_five(stones, (x, y), colour, rule, size):
                    out.append((x, y))
                del stones[(x, y)]
    return out


class Fouls:
    """Renju fouls of black through the match kit's forbid_check, or overline alone without it."""

    def __init__(self, path):
        self.path = path if path and os.access(path, os.X_OK) else None
        self.warned = False

    def foul(self, moves, cell, size):
        """Black is to move after moves; the kind of foul black's cell is, or None."""
        stones = stones_of(moves)
        stones[cell] = 0
        if makes_overline(stones, cell, 0, size):
            return "overline"
        if self.path is None:
            if not self.warned:
                print("check-proofs: no forbid_check: only overlines are judged fouls", file=sys.stderr)
                self.warned = True
            return None
        query = "%d | %s | %s | %d,%d\n" % (size, " ".join("%d,%d" % m for m in moves[0::2]),
                                           " ".join("%d,%d" % m for m in moves[1::2]), cell[0], cell[1])
        out = subprocess.run([self.path], input=query, capture_output=True, text=True, timeout=30).stdout.split()
        return {"1": "double three", "2": "double four", "3": "overline"}.get(out[0] if out else "")


# ---------------------------------------------------------------- talking to programs

def _pump(stream, lines):
    for line in stream:
        lines.put(line)
    lines.put(None)


def converse(argv, cwd, commands, ms):
    """Writes commands to a fresh process and reads its lines until its move line; only then END
    (a brain that reads END while it searches answers at once). Returns (lines before the move,
    move or None). A process silent past the turn and SLACK_S is killed; an ERROR answer to START
    (Rapfi now and then takes the size for a command of its own) is tried again."""
    for attempt in range(3):
        p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, bufsize=1)
        incoming = queue.Queue()
        pump = threading.Thread(target=_pump, args=(p.stdout, incoming), daemon=True)
        pump.start()
        lines, move, refused = [], None, False
        try:
            p.stdin.write("\n".join(commands) + "\n")
            p.stdin.flush()
        except OSError:
            pass
        deadline = time.monotonic() + ms / 1000 + SLACK_S
        while True:
            try:
                line = incoming.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            line = line.strip()
            m = MOVE_LINE.match(line)
            if m:
                move = (int(m.group(1)), int(m.group(2)))
                break
            if line.startswith("ERROR") and "OK" not in lines:
                refused = True
                break
            lines.append(line)
        try:
            p.stdin.write("END\n")
            p.stdin.close()
        except OSError:
            pass
        try:
            p.wait(timeout=5 if move else 0.5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        pump.join(1)  # a child it left behind may still hold the pipe: then leave the pump to it
        if not pump.is_alive():
            p.stdout.close()
        if not refused:
            return lines, move
    return lines, None


def board_commands(size, rule, ms, moves, extra=()):
    """Gomocup BOARD: 1 marks the side to move's stones, 2 the other side's."""
    to_move = len(moves) % 2
    return (["START %d" % size, "INFO rule %d" % rule, "INFO timeout_turn %d" % ms, "INFO timeout_match 0",
             "INFO max_memory 134217728", "INFO show_detail 1", *extra, "BOARD"]
            + ["%d,%d,%d" % (x, y, 1 if i % 2 == to_move else 2) for i, (x, y) in enumerate(moves)]
            + ["DONE"])


def iterations(lines):
    """The complete iterations' (depth, value); a cut one is left out."""
    out = []
    for line in lines:
        m = re.match(r"MESSAGE depth (\d+) value (-?\d+)\b", line)
        if m and not line.endswith(" cut"):
            out.append((int(m.group(1)), int(m.group(2))))
    return out


def claim_of(lines):
    """The proven value of the last complete iteration, or None."""
    done = iterations(lines)
    return done[-1][1] if done and abs(done[-1][1]) >= PROVEN else None


def mate_of_eval(lines):
    """The last Eval: (+1 / -1 for a mate for / against the side to move, or 0; its text)."""
    evals = [m.group(1) for line in lines for m in [re.search(r"\bEval (\S+)", line)] if m]
    if not evals:
        return 0, "no eval"
    m = re.fullmatch(r"([+-]?)M(\d+)", evals[-1])
    return (-1 if m.group(1) == "-" else 1) if m else 0, evals[-1]


def mate_of_values(lines):
    value = claim_of(lines)
    if value is None:
        done = iterations(lines)
        return 0, "%+d" % done[-1][1] if done else "no value"
    return (1 if value > 0 else -1), "%+d" % value


class Referee:
    """Judges positions and plays moves: an Eval-writing program, or the deep brain itself."""

    def __init__(self, argv, cwd, ms, by_values):
        self.argv, self.cwd, self.ms, self.by_values = argv, cwd, ms, by_values

    def ask(self, size, rule, moves):
        extra = () if self.by_values else ("INFO time_left 2147483647",)
        return converse(self.argv, self.cwd, board_commands(size, rule, self.ms, moves, extra), self.ms)

    def judge(self, size, rule, moves):
        lines, _ = self.ask(size, rule, moves)
        return mate_of_values(lines) if self.by_values else mate_of_eval(lines)


def rapfi_command():
    path = os.environ.get("RAPFI")
    if not path:
        builds = [os.path.join(ANCHORS, "rapfi/Rapfi/build", b, "pbrain-rapfi") for b in ("gcc-avx2", "gcc-sse")]
        path = next((b for b in builds if os.path.exists(b)), builds[0])
    return [path], os.environ.get("RAPFI_JUDGE_DIR", os.path.join(ANCHORS, "rapfi-judge"))


# ---------------------------------------------------------------- verdicts

class Checker:
    def __init__(self, a, brain, referee, fouls):
        self.a, self.brain, self.referee, self.fouls = a, brain, referee, fouls

    def brain_turn(self, size, rule, moves, ms):
        return converse(self.brain, None, board_commands(size, rule, ms, moves), ms)

    def by_referee(self, size, rule, moves, claim, move, before=None):
        """The first referee judgement that finds the claimed side's mate: (where, text) or None."""
        colour, want = len(moves) % 2, (1 if claim > 0 else -1)
        sign, text = before or self.referee.judge(size, rule, moves)
        if sign == want:
            return "referee before", text
        if claim < 0 or move is None:
            return None
        stones = stones_of(moves)
        if move in stones or not (0 <= move[0] < size and 0 <= move[1] < size):
            return None
        stones[move] = colour
        if makes_five(stones, move, colour, rule, size):
            return "five on the board", "the move"
        after = moves + [move]
        sign, text = self.referee.judge(size, rule, after)
        if -sign == want:
            return "referee after the move", text
        blocks = five_cells(stones, colour, rule, size)
        if len(blocks) == 1 and not five_cells(stones, 1 - colour, rule, size):
            sign, text = self.referee.judge(size, rule, after + blocks)
            if sign == want:
                return "referee after the block %d,%d" % blocks[0], text
        return None

    def play_out(self, size, rule, moves, winner):
        """Plays on from moves, the claimed winner's colour by the brain: ("won" / "lost" / "draw" /
        "unresolved" for the claimed winner, plies played, how it ended)."""
        moves = list(moves)
        stones = stones_of(moves)
        for ply in range(1, self.a.playout_plies + 1):
            mover = len(moves) % 2
            ours = mover == winner
            if ours:
                _, move = self.brain_turn(size, rule, moves, self.a.ms)
            else:
                _, move = self.referee.ask(size, rule, moves)
            who = "the brain" if ours else "the referee"
            result_if_mover_loses = "lost" if ours else "won"
            if move is None:
                if ours:
                    return "lost", ply, "%s gave no move" % who
                return "unresolved", ply, "the referee gave no move"
            if move in stones or not (0 <= move[0] < size and 0 <= move[1] < size):
                return result_if_mover_loses, ply, "%s played %d,%d, an illegal move" % (who, move[0], move[1])
            stones[move] = mover
            five = makes_five(stones, move, mover, rule, size)
            if rule == 4 and mover == 0 and not five:
                kind = self.fouls.foul(moves, move, size)
                if kind:
                    return result_if_mover_loses, ply, "%s played a foul (%s) at %d,%d" % (who, kind, move[0], move[1])
            moves.append(move)
            if five:
                return ("won" if ours else "lost"), ply, ""
            if len(stones) == size * size:
                return "draw", ply, "full board"
        return "unresolved", self.a.playout_plies, "no five in %d plies" % self.a.playout_plies


def describe(value):
    return "%+d (%s in %d)" % (value, "win" if value > 0 else "loss", MATE - abs(value))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("record", help="games.sgf, a judge_match.py run folder, or a positions file")
    ap.add_argument("--name", default="brain", help="Morrow's player name in the record (default brain)")
    ap.add_argument("--rule", type=int, choices=(0, 1, 4, 8))
    ap.add_argument("--brain", default="build/pbrain-morrow-deep")
    ap.add_argument("--ms", type=int, default=1000)
    ap.add_argument("--referee", default="rapfi", help="rapfi, self, or a command line")
    ap.add_argument("--last", type=int, help="only the last N of Morrow's moves in each game (proofs come late)")
    ap.add_argument("--referee-cwd")
    ap.add_argument("--referee-ms", type=int, default=5000)
    ap.add_argument("--playout-plies", type=int, default=120)
    ap.add_argument("--games", help="only these games, comma-separated (GN, the judge's index, a line's name)")
    ap.add_argument("--max-claims", type=int)
    ap.add_argument("--positions-only", action="store_true", help="list the claims, judge none")
    ap.add_argument("--defence", action="store_true", help="positions files: does the brain hold them")
    ap.add_argument("--forbid-check", default=os.path.join(ANCHORS, "forbid_check"))
    a = ap.parse_args(argv)

    games = read_record(a.record, a.name)
    only = set(a.games.split(",")) if a.games else None
    brain = shlex.split(a.brain)
    if not brain or not (os.path.exists(brain[0]) or shutil.which(brain[0])):
        sys.exit("check-proofs: the brain %s is not there" % a.brain)
    fouls = Fouls(a.forbid_check)
    referees = {}

    def referee_for(rule):
        if rule not in referees:
            if a.referee == "self" or rule == 8:
                referees[rule] = Referee(brain, None, a.referee_ms, by_values=True)
            else:
                argv, cwd = rapfi_command() if a.referee == "rapfi" else (shlex.split(a.referee), a.referee_cwd)
                if not a.positions_only and not os.path.exists(argv[0]) and not shutil.which(argv[0]):
                    sys.exit("check-proofs: the referee %s is not there (--referee self judges by the brain)" % argv[0])
                referees[rule] = Referee(argv, cwd, a.referee_ms, by_values=False)
        return referees[rule]

    c = dict(claims=0, wins=0, losses=0, confirmed=0, referee=0, played=0, false=0, unresolved=0,
             positions=0, held=0)
    for game in games:
        if only and game.label not in only:
            continue
        if not game.colours:
            print("game %s: no player named %s" % (game.label, a.name), file=sys.stderr)
            continue
        rule = a.rule if a.rule is not None else game.rule if game.rule is not None else 0
        referee = referee_for(rule)
        checker = Checker(a, brain, referee, fouls)
        asked = [ply for ply in range(game.opening, len(game.moves)) if ply % 2 in game.colours]
        if a.last is not None:
            asked = asked[-a.last:] if a.last > 0 else []
        for ply in asked:
            if a.max_claims is not None and c["claims"] >= a.max_claims:
                break
            moves, played = game.moves[:ply], game.moves[ply]
            lines, move = checker.brain_turn(game.size, rule, moves, a.ms)
            claim = claim_of(lines)
            head = "%s ply %d (%s" % ("game " + game.label if game.label.isdigit() else game.label, ply + 1,
                                      "%d,%d played" % played if played else "no move recorded")
            if move is None:
                head += ", the brain gave no move"
            elif move != played:
                head += ", brain %d,%d" % move
            head += ")"
            before = None
            if a.defence and not a.positions_only:
                before = referee.judge(game.size, rule, moves)
                if before[0] < 0:
                    print("%s: the referee finds it lost (%s): no defence position" % (head, before[1]), flush=True)
                else:
                    c["positions"] += 1
                    after = referee.judge(game.size, rule, moves + [move]) if move else (1, "no move")
                    held = after[0] <= 0
                    c["held"] += held
                    print("%s: referee before %s, after the brain's move %s: %s"
                          % (head, before[1], after[1], "held" if held else "LOST"), flush=True)
            if claim is None:
                continue
            c["claims"] += 1
            c["wins" if claim > 0 else "losses"] += 1
            text = "%s: claimed %s" % (head, describe(claim))
            if a.positions_only:
                print(text, flush=True)
                continue
            # The brain is no referee of its own proofs: against itself, only the play-out judges.
            found = None if referee.by_values else checker.by_referee(game.size, rule, moves, claim, move, before)
            if found:
                c["confirmed"] += 1
                c["referee"] += 1
                print("%s, confirmed: %s, %s" % (text, found[0], found[1]), flush=True)
                continue
            colour = len(moves) % 2
            outcome, plies, how = checker.play_out(game.size, rule, moves, colour if claim > 0 else 1 - colour)
            # the outcome is the claimed winner's; say it from Morrow's side
            morrow = {"won": "won", "lost": "lost"}.get(outcome) if claim > 0 else {"won": "lost", "lost": "won"}.get(outcome)
            if outcome == "unresolved":
                story = "played out, " + how
            else:
                story = "played out, %s in %d %s" % (morrow or "drawn", plies, "ply" if plies == 1 else "plies")
                if how:
                    story += " (%s)" % how
            if outcome == "won":
                c["confirmed"] += 1
                c["played"] += 1
                print("%s, confirmed: %s" % (text, story), flush=True)
            elif outcome == "unresolved":
                c["unresolved"] += 1
                print("%s, unresolved: %s" % (text, story), flush=True)
            else:
                c["false"] += 1
                print("%s, FALSE: %s" % (text, story), flush=True)
        if a.max_claims is not None and c["claims"] >= a.max_claims:
            break
    tail = ""
    if a.defence and not a.positions_only:
        tail = "; defence positions %(positions)d, held %(held)d" % c
    print("claims %(claims)d (wins %(wins)d, losses %(losses)d), confirmed %(confirmed)d (referee %(referee)d, "
          "played out %(played)d), false %(false)d, unresolved %(unresolved)d" % c + tail, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
