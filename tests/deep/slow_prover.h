// A slow, plain prover of forced wins, to check the deep engine's proofs
// against. It shares nothing with the deep engine: its own board, the rules
// read straight off the runs of stones, renju fouls from the default
// engine's rule checks. The defender may answer with every cell the rule
// lets it play; only the attacker's moves are narrowed (to cells near the
// stones, and to fours except for a few threats), which can only make the
// prover miss a win, never confirm a false one.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace slow_prover {

enum class Rule { Freestyle, ExactFive, Renju, Caro };

// Black is 1 and moves first, white 2.
constexpr int Black = 1, White = 2, Blocked = 3;
constexpr int MaxSize = 20;

class Board {
public:
    Board(int size, Rule rule);

    int size() const { return size_; }
    Rule rule() const { return rule_; }
    int at(int x, int y) const { return cell_[x][y]; }
    void put(int x, int y, int side);
    // A blocked cell: no stone goes there and no line runs through it.
    void block(int x, int y);
    void take(int x, int y);
    int toMove() const { return toMove_; }
    std::uint64_t key() const { return key_; }
    void setToMove(int side) { toMove_ = side; }

    // A stone of `side` on the empty cell would win.
    bool winsAt(int x, int y, int side) const;
    // `side` may put a stone on the cell: it is empty, and no foul of renju black's.
    bool mayPlay(int x, int y, int side);

private:
    friend class Prover;
    int size_;
    Rule rule_;
    int toMove_ = Black;
    std::uint64_t key_ = 0;
    std::int8_t cell_[MaxSize][MaxSize] = {};
};

class Prover {
public:
    // Gives up (answers "don't know") after this many positions.
    explicit Prover(long long budget) : budget_(budget) {
        for (int& k : killer_) k = -1;
    }

    enum class Verdict { Yes, No, Unknown };

    // A move to try first at the top of the next search (an engine's claimed
    // first move): it changes the order of the search, not its answer.
    void hint(int x, int y, int plies) {
        if (plies >= 0 && plies < 64) killer_[plies] = x * MaxSize + y;
    }

    // The side to move makes a five within `plies` plies (odd) whatever the
    // other side does. At most `threats` of its moves may be other than
    // fours (open threes and the like); the others are fours.
    Verdict wins(Board& board, int plies, int threats);
    // The side to move cannot stop the other side's five within `plies`
    // plies (even), each move of the other side chosen as by wins().
    Verdict loses(Board& board, int plies, int threats);

private:
    bool win(Board& board, int side, int plies, int threats);
    bool spend() { return --budget_ >= 0; }
    long long budget_;
    bool exhausted_ = false;
    // Positions known not to be won, by board and attacker: within how many
    // plies and threats at most.
    struct Failed {
        int plies, threats;
    };
    std::unordered_map<std::uint64_t, Failed> failed_;
    // The attacker's last winning move at each depth, tried first: wins by
    // the same fours recur from position to position.
    int killer_[64] = {};
};

}  // namespace slow_prover
