#include "deep/threats.h"

#include <algorithm>

namespace deep {

namespace {

// Fours ordered for the search: the strongest threats first, then the
// ones nearest the last attack.
int fourOrder(const Position& pos, int slot, int side, int last) {
    int score = pos.threat(slot, side) * 64;
    if (last >= 0) {
        const int dx = std::abs(xOf(slot) - xOf(last)), dy = std::abs(yOf(slot) - yOf(last));
        score -= std::max(dx, dy);
    }
    return score;
}

struct Scored {
    int slot;
    int score;
};

void sortByScore(Scored* moves, int count) {
    std::stable_sort(moves, moves + count, [](const Scored& a, const Scored& b) { return a.score > b.score; });
}

// The side's last stone: where its next threat most likely grows.
int lastStoneOf(const Position& pos, int side) {
    for (int i = pos.moveCount() - 1; i >= 0; --i)
        if (pos.at(pos.move(i)) == stoneOf(side)) return pos.move(i);
    return -1;
}

constexpr std::uint64_t VctKeySalt = 0x5bd1e9955bd1e995ull;

// Every stone that stops a four: one cell, or in caro a few.
constexpr int MaxFiveDefences = 16;

}  // namespace

int fiveCellsOf(const Position& pos, int side, int* cells, int limit) {
    int count = 0;
    const SlotSet& fives = pos.fiveCells(side);
    for (int i = 0; i < SlotSet::Words && count < limit; ++i)
        for (std::uint64_t w = fives.word[i]; w && count < limit; w &= w - 1) cells[count++] = i * 64 + __builtin_ctzll(w);
    return count;
}

bool hasOpenFourThreat(Position& pos, int side) {
    if (pos.threatCount(side, MakesOpenFour) == 0) return false;
    if (side != pos.table().foulSide()) return true;
    bool found = false;
    pos.fourCells(side).forEach([&](int s) {
        if (!found && pos.threat(s, side) == MakesOpenFour && pos.mayPlay(s, side)) found = true;
    });
    return found;
}

bool hasDoubleThreat(Position& pos, int side) {
    // Renju black's legal double threes hold one real three at most, and its
    // threes may be false ones: the search proves its wins.
    if (side == pos.table().foulSide()) return false;
    const int other = side ^ 1;
    if (!pos.fourCells(other).empty()) return false;
    // Renju white's stone may break one of two fours or threes that make a
    // cell a foul of black's, and leave black a four there to answer with.
    const bool mayFreeFouls = other == pos.table().foulSide() && pos.threatCount(other, Foul) > 0;
    const auto answered = [&](int s) {
        if (!mayFreeFouls) return false;
        pos.play(s);
        bool four = false;
        pos.fourCells(other).forEach([&](int f) { four = four || pos.mayPlay(f, other); });
        pos.undo();
        return four;
    };
    bool found = false;
    if (pos.threatCount(side, MakesDoubleThree) > 0)
        pos.threeCells(side).forEach([&](int s) {
            found = found || (pos.threat(s, side) == MakesDoubleThree && !answered(s));
        });
    if (!found && pos.threatCount(side, MakesFourThree) > 0)
        pos.fourCells(side).forEach([&](int s) {
            found = found || (pos.threat(s, side) == MakesFourThree && !answered(s));
        });
    return found;
}

int defencesAgainstFives(Position& pos, int attacker, int* out, int limit) {
    const int defender = attacker ^ 1;
    int fives[8];
    const int count = fiveCellsOf(pos, attacker, fives, 8);
    if (pos.table().fiveRule(attacker) != FiveRule::NotBlockedBothEnds) {
        if (count != 1 || !pos.mayPlay(fives[0], defender) || limit < 1) return 0;
        out[0] = fives[0];
        return 1;
    }
    // Caro: a five cell, or a cell at an end of the five it would make.
    int candidates[8 + 8 * 4 * 2];
    int candidateCount = 0;
    const auto offer = [&](int s) {
        if (!pos.isEmpty(s)) return;
        for (int i = 0; i < candidateCount; ++i)
            if (candidates[i] == s) return;
        candidates[candidateCount++] = s;
    };
    const Color own = stoneOf(attacker);
    for (int i = 0; i < count; ++i) {
        const int c = fives[i];
        offer(c);
        for (int d = 0; d < 4; ++d) {
            if (pos.shape(c, d, attacker) != Five) continue;
            const int step = DirectionStep[d];
            int low = c - step, high = c + step;
            while (pos.at(low) == own) low -= step;
            while (pos.at(high) == own) high += step;
            offer(low);
            offer(high);
        }
    }
    int found = 0;
    for (int i = 0; i < candidateCount && found < limit; ++i) {
        pos.play(candidates[i]);
        const bool stops = pos.fiveCells(attacker).empty();
        pos.undo();
        if (stops) out[found++] = candidates[i];
    }
    return found;
}

void defencesAgainstOpenFour(Position& pos, int attacker, MoveList& out) {
    SlotSet seen;
    seen.clear();
    const auto add = [&](int s) {
        if (!seen.contains(s)) {
            seen.insert(s);
            out.add(s);
        }
    };
    int threats[MaxMoves];
    int count = 0;
    pos.fourCells(attacker).forEach([&](int s) {
        if (pos.threat(s, attacker) == MakesOpenFour) threats[count++] = s;
    });
    // A defence found by trying it: the stone leaves the attacker no open
    // four to make. Each cell is tried once.
    SlotSet tried;
    tried.clear();
    const auto tryDefence = [&](int e) {
        if (!pos.isEmpty(e) || seen.contains(e) || tried.contains(e)) return;
        tried.insert(e);
        pos.play(e);
        const bool stops = !hasOpenFourThreat(pos, attacker);
        pos.undo();
        if (stops) add(e);
    };
    const bool caro = pos.table().fiveRule(attacker) == FiveRule::NotBlockedBothEnds;
    if (caro) {
        // Beside a four, even a stone beyond its ends may close it: try
        // every cell its lines reach.
        for (int i = 0; i < count; ++i) {
            const int t = threats[i];
            for (int d = 0; d < 4; ++d) {
                // Only the lines that hold the fours: a stone elsewhere
                // changes none of them.
                const Shape shape = pos.shape(t, d, attacker);
                if (shape != F4 && shape != FourFour && shape != B4) continue;
                for (int k = -HalfLine; k <= HalfLine; ++k) tryDefence(t + k * DirectionStep[d]);
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int t = threats[i];
        if (!pos.mayPlay(t, attacker)) continue;
        add(t);
        for (int d = 0; d < 4; ++d) {
            const Shape s = pos.shape(t, d, attacker);
            if (s != F4 && s != FourFour && s != B4) continue;
            for (int k = -HalfLine; k <= HalfLine; ++k) {
                const int e = t + k * DirectionStep[d];
                if (k != 0 && pos.isEmpty(e) && pos.shape(e, d, attacker) >= B4 && pos.shape(e, d, attacker) != Overline)
                    add(e);
            }
        }
    }
    if (attacker != pos.table().foulSide()) return;
    // Renju black's open-four cell with two open threes is a foul once both
    // threes are real. A white stone makes a false one real when it stops a
    // five, or a foul, at the cell where that three would become a straight
    // four: anywhere on the lines through such a cell.
    for (int i = 0; i < count; ++i) {
        const int t = threats[i];
        if (!pos.mayBeFoul(t, attacker) || !pos.mayPlay(t, attacker)) continue;
        for (int d = 0; d < 4; ++d) {
            if (pos.shape(t, d, attacker) != F3) continue;
            for (int k = -4; k <= 4; ++k) {
                const int f = t + k * DirectionStep[d];
                if (k == 0 || !pos.isEmpty(f)) continue;
                for (int d2 = 0; d2 < 4; ++d2)
                    for (int k2 = -HalfLine; k2 <= HalfLine; ++k2) tryDefence(f + k2 * DirectionStep[d2]);
            }
        }
    }
}

ThreatSearch::ThreatSearch()
    : vcfFailed_(std::size_t{1} << CacheBits, CacheEntry{0, -1}), vctFailed_(std::size_t{1} << CacheBits, CacheEntry{0, -1}) {}

void ThreatSearch::clearCache() {
    std::fill(vcfFailed_.begin(), vcfFailed_.end(), CacheEntry{0, -1});
    std::fill(vctFailed_.begin(), vctFailed_.end(), CacheEntry{0, -1});
}

int ThreatSearch::findVcf(Position& pos, int maxPlies, long long budget) {
    budgetEnd_ = nodes_ + budget;
    maxPlies_ = maxPlies;
    int move = -1;
    return vcf(pos, maxPlies, move) ? move : -1;
}

int ThreatSearch::findVct(Position& pos, int maxThreats, long long budget) {
    budgetEnd_ = nodes_ + budget;
    int move = -1;
    return vct(pos, maxThreats, move) ? move : -1;
}

bool ThreatSearch::vcf(Position& pos, int pliesLeft, int& move) {
    const int me = pos.sideToMove(), opp = me ^ 1;
    int cells[2];
    if (fiveCellsOf(pos, me, cells, 1) > 0) {
        move = cells[0];
        winLength_ = maxPlies_ - pliesLeft + 1;
        return true;
    }
    if (pliesLeft <= 0 || outOfBudget()) return false;

    Scored moves[MaxMoves];
    int count = 0;
    const int oppFives = fiveCellsOf(pos, opp, cells, 2);
    if (oppFives >= 2) return false;
    if (oppFives == 1) {
        // The opponent's four comes first: only a block that is a four too.
        if (pos.threat(cells[0], me) < MakesFour || !pos.mayPlay(cells[0], me)) return false;
        moves[count++] = {cells[0], 0};
    } else {
        const int last = lastStoneOf(pos, me);
        pos.fourCells(me).forEach([&](int s) { moves[count++] = {s, fourOrder(pos, s, me, last)}; });
        sortByScore(moves, count);
    }
    if (count == 0) return false;

    CacheEntry& cached = vcfFailed_[pos.hash() & ((std::size_t{1} << CacheBits) - 1)];
    if (cached.key == pos.hash() && cached.plies >= pliesLeft) return false;

    for (int i = 0; i < count; ++i) {
        const int attack = moves[i].slot;
        if (!pos.mayPlay(attack, me)) continue;
        if (oppFives == 0 && pos.threat(attack, me) == MakesOpenFour) {
            move = attack;
            winLength_ = maxPlies_ - pliesLeft + 3;
            return true;
        }
        pos.play(attack);
        bool won = false;
        if (!pos.fiveCells(me).empty()) {
            int blocks[MaxFiveDefences];
            const int blockCount = defencesAgainstFives(pos, me, blocks, MaxFiveDefences);
            if (blockCount == 0) {
                won = true;
                winLength_ = maxPlies_ - pliesLeft + 3;
            } else {
                // Every block must lose; the win is as long as the longest.
                int longest = 0;
                won = true;
                for (int b = 0; b < blockCount && won; ++b) {
                    pos.play(blocks[b]);
                    int next;
                    won = vcf(pos, pliesLeft - 2, next);
                    longest = std::max(longest, winLength_);
                    pos.undo();
                }
                winLength_ = longest;
            }
        }
        pos.undo();
        if (won) {
            move = attack;
            return true;
        }
        if (nodes_ > budgetEnd_) return false;
    }
    cached = {pos.hash(), pliesLeft};
    return false;
}

bool ThreatSearch::vct(Position& pos, int threatsLeft, int& move) {
    const int me = pos.sideToMove(), opp = me ^ 1;
    int cells[2];
    if (fiveCellsOf(pos, me, cells, 1) > 0) {
        move = cells[0];
        return true;
    }
    if (outOfBudget()) return false;
    const int oppFives = fiveCellsOf(pos, opp, cells, 2);
    if (oppFives >= 2) return false;

    Scored moves[MaxMoves];
    int count = 0;
    if (oppFives == 1) {
        // Blocking keeps the initiative only if the block threatens too.
        if (pos.threat(cells[0], me) < MakesThree || !pos.mayPlay(cells[0], me)) return false;
        moves[count++] = {cells[0], 0};
    } else {
        if (vcf(pos, 2 * threatsLeft + 12, move)) return true;
        if (threatsLeft <= 0) return false;
        const int last = lastStoneOf(pos, me);
        pos.fourCells(me).forEach([&](int s) { moves[count++] = {s, fourOrder(pos, s, me, last)}; });
        pos.threeCells(me).forEach([&](int s) { moves[count++] = {s, fourOrder(pos, s, me, last)}; });
        sortByScore(moves, count);
    }
    if (count == 0) return false;

    const std::uint64_t key = pos.hash() ^ VctKeySalt;
    CacheEntry& cached = vctFailed_[key & ((std::size_t{1} << CacheBits) - 1)];
    if (cached.key == key && cached.plies >= threatsLeft) return false;

    for (int i = 0; i < count; ++i) {
        const int attack = moves[i].slot;
        if (!pos.mayPlay(attack, me)) continue;
        const bool isFour = pos.threat(attack, me) >= MakesFour;
        pos.play(attack);
        bool refuted = false;
        MoveList replies;
        if (!pos.fiveCells(me).empty()) {
            int blocks[MaxFiveDefences];
            const int blockCount = defencesAgainstFives(pos, me, blocks, MaxFiveDefences);
            for (int b = 0; b < blockCount; ++b) replies.add(blocks[b]);
        } else if (hasOpenFourThreat(pos, me)) {
            // An open three: the defender may strike first with fours.
            int counter;
            if (vcf(pos, 2 * threatsLeft + 12, counter)) {
                refuted = true;
            } else {
                defencesAgainstOpenFour(pos, me, replies);
                pos.fourCells(opp).forEach([&](int s) {
                    if (!replies.contains(s)) replies.add(s);
                });
            }
        } else {
            refuted = true;  // no threat after all
        }
        const int threatsNext = isFour ? threatsLeft : threatsLeft - 1;
        for (int r = 0; r < replies.count && !refuted; ++r) {
            const int reply = replies.slot[r];
            if (!pos.mayPlay(reply, opp)) continue;
            pos.play(reply);
            int next;
            refuted = !vct(pos, threatsNext, next);
            pos.undo();
        }
        pos.undo();
        if (!refuted) {
            move = attack;
            return true;
        }
        if (nodes_ > budgetEnd_) return false;
    }
    cached = {key, threatsLeft};
    return false;
}

}  // namespace deep
