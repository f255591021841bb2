/*
 * A slow, independent win prover for five-in-a-row tests. Board keeps its own cells and a hash
 * key, and mirrors each stone onto the default engine's global board, whose rule checks supply the
 * renju fouls. Prover::win searches, depth first, for a line of fours, blocks and a limited number
 * of other threats that wins within a number of plies. It cuts the search with a per-ply killer
 * move, a table of failed searches and a node budget. wins and loses reset the budget flag and
 * turn the search's result into Yes, No or Unknown.
 */
#include "slow_prover.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/engine.h"

namespace slow_prover {

namespace {

// The four line directions; each is walked both ways by using negative steps too.
constexpr int Steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// Sides are 1 and 2, so this swaps them.
int other(int side) { return 3 - side; }

struct Cell {
    int x, y;
};

// Random hash keys: one per cell and side, and one per attacking side, so a failure of black's
// attack and of white's in the same position are stored apart.
struct Keys {
    std::uint64_t stone[MaxSize][MaxSize][3];
    std::uint64_t attacker[3];
    Keys() {
        // A fixed xorshift sequence, so the keys, and with them the failure table's hits, are the
        // same on every run.
        std::uint64_t seed = 0x9e3779b97f4a7c15ull;
        const auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        for (auto& column : stone)
            for (auto& cell : column)
                for (auto& k : cell) k = next();
        for (auto& k : attacker) k = next();
    }
};
const Keys keys;

}  // namespace

Board::Board(int size, Rule rule) : size_(size), rule_(rule) {
    // Renju fouls come from the default engine's rule checks, which read its
    // own board: black is its side 1 there.
    std::memset(::board, 0, sizeof ::board);
    openPlayingArea(size, size);
    setGameRule(rule == Rule::Renju ? GameRule::Renju : GameRule::FreeStyle, 0);
}

// Toggling the key makes take exact; black goes to the engine board as MyStone, which is what
// mayPlay's foul check asks about.
void Board::put(int x, int y, int side) {
    cell_[x][y] = static_cast<std::int8_t>(side);
    key_ ^= keys.stone[x][y][side];
    ::board[x][y] = side == Black ? MyStone : OpponentStone;
}

void Board::block(int x, int y) {
    cell_[x][y] = Blocked;
    setCellClosed(x, y, true);
}

// XOR with the same key as put removes the stone from the hash.
void Board::take(int x, int y) {
    key_ ^= keys.stone[x][y][cell_[x][y]];
    cell_[x][y] = 0;
    ::board[x][y] = 0;
}

// Judges a stone of the side at (x,y) without placing it: in each direction the run is extended
// past the cell both ways, and off-board cells read -1, so they never match a side.
bool Board::winsAt(int x, int y, int side) const {
    const auto stone = [&](int cx, int cy) {
        return cx < 0 || cy < 0 || cx >= size_ || cy >= size_ ? -1 : static_cast<int>(cell_[cx][cy]);
    };
    for (const auto& step : Steps) {
        int low = 0, high = 0;
        while (stone(x + (low - 1) * step[0], y + (low - 1) * step[1]) == side) --low;
        while (stone(x + (high + 1) * step[0], y + (high + 1) * step[1]) == side) ++high;
        const int length = high - low + 1;
        bool wins = false;
        switch (rule_) {
        case Rule::Freestyle: wins = length >= 5; break;
        case Rule::ExactFive: wins = length == 5; break;
        case Rule::Renju: wins = side == Black ? length == 5 : length >= 5; break;
        // Only stones of the other side close an end, never the edge: for O X X X X * O the run is
        // 5 and closed at both ends, so no win; for # X X X X * # it wins.
        case Rule::Caro: {
            const int opp = other(side);
            const bool closedBoth = stone(x + (low - 1) * step[0], y + (low - 1) * step[1]) == opp &&
                                    stone(x + (high + 1) * step[0], y + (high + 1) * step[1]) == opp;
            wins = length >= 6 || (length == 5 && !closedBoth);
            break;
        }
        }
        if (wins) return true;
    }
    return false;
}

// A renju foul applies to black only.
bool Board::mayPlay(int x, int y, int side) {
    if (cell_[x][y] != 0) return false;
    return rule_ != Rule::Renju || side != Black || !isFoul(x, y, MyStone);
}

namespace {

// For every cell and line, the side's stones within four cells of it.
struct LineCounts {
    // count[d][x][y] counts the side's stones up to four cells away along direction d, the cell
    // itself excluded.
    std::int8_t count[4][MaxSize][MaxSize];
    LineCounts(const Board& board, int side) {
        std::memset(count, 0, sizeof count);
        for (int x = 0; x < board.size(); ++x)
            for (int y = 0; y < board.size(); ++y) {
                if (board.at(x, y) != side) continue;
                for (int d = 0; d < 4; ++d)
                    for (int k = -4; k <= 4; ++k) {
                        const int cx = x + k * Steps[d][0], cy = y + k * Steps[d][1];
                        if (k != 0 && cx >= 0 && cy >= 0 && cx < board.size() && cy < board.size()) ++count[d][cx][cy];
                    }
            }
    }
    // The best of the four directions: a five through an empty cell needs 4 here, a four needs at
    // least 3.
    int most(int x, int y) const {
        return std::max(std::max(count[0][x][y], count[1][x][y]), std::max(count[2][x][y], count[3][x][y]));
    }
};

// Empty cells the side may play that win at once; of `cells` only, when given.
int fivesOf(Board& board, int side, Cell* out, int limit, const Cell* cells = nullptr, int cellCount = 0) {
    int count = 0;
    const auto test = [&](int x, int y) {
        if (count < limit && board.at(x, y) == 0 && board.winsAt(x, y, side) && board.mayPlay(x, y, side))
            out[count++] = {x, y};
    };
    // With cells given, only those are tested, even when cellCount is zero.
    if (cells) {
        for (int i = 0; i < cellCount; ++i) test(cells[i].x, cells[i].y);
        return count;
    }
    // A five needs four stones of the side within four cells in a line.
    const LineCounts counts(board, side);
    // The count is only a filter; winsAt decides.
    for (int x = 0; x < board.size(); ++x)
        for (int y = 0; y < board.size(); ++y)
            if (counts.most(x, y) >= 4) test(x, y);
    return count;
}

// The empty cells within two of a stone: where an attack can start. With
// `foursOnly`, those with three stones of the side within four cells in a
// line, the least a four needs.
int attackCells(const Board& board, int side, bool foursOnly, Cell* out) {
    // out must hold up to MaxCells entries. Without foursOnly the cells within two, either way, of
    // a stone of either colour count.
    int count = 0;
    std::unique_ptr<LineCounts> counts;
    if (foursOnly) counts = std::make_unique<LineCounts>(board, side);
    for (int x = 0; x < board.size(); ++x)
        for (int y = 0; y < board.size(); ++y) {
            if (board.at(x, y) != 0) continue;
            bool near = false;
            if (foursOnly) {
                near = counts->most(x, y) >= 3;
            } else {
                for (int dx = -2; dx <= 2 && !near; ++dx)
                    for (int dy = -2; dy <= 2 && !near; ++dy) {
                        const int nx = x + dx, ny = y + dy;
                        near = nx >= 0 && ny >= 0 && nx < board.size() && ny < board.size() && board.at(nx, ny) != 0;
                    }
            }
            if (near) out[count++] = {x, y};
        }
    return count;
}

constexpr int MaxCells = MaxSize * MaxSize;

}  // namespace

// Plies count both sides' moves, including the final five; threats is how many attacking moves may
// be neither a four nor a forced block.
bool Prover::win(Board& board, int side, int plies, int threats) {
    if (!spend()) {
        exhausted_ = true;
        return false;
    }
    const int opp = other(side);
    Cell fives[MaxCells];
    if (fivesOf(board, side, fives, 1) > 0) return true;
    // Fewer than three plies leave no room for an attack, a reply and a five.
    if (plies < 3) return false;

    Cell oppFives[MaxCells];
    const int oppFiveCount = fivesOf(board, opp, oppFives, MaxCells);
    Cell moves[MaxCells];
    const std::uint64_t key = board.key() ^ keys.attacker[side];
    // A stored failure with at least as many plies and threats covers this search too.
    if (const auto known = failed_.find(key); known != failed_.end() && known->second.plies >= plies &&
                                               known->second.threats >= threats)
        return false;
    // Facing a five, the loop below tries every cell instead of the attack cells.
    const int moveCount = oppFiveCount > 0 ? 0 : attackCells(board, side, threats == 0, moves);
    // The move that last won at this depth is tried first.
    const int killer = plies < 64 ? killer_[plies] : -1;
    if (killer >= 0)
        for (int i = 1; i < moveCount; ++i)
            if (moves[i].x * MaxSize + moves[i].y == killer) std::swap(moves[0], moves[i]);
    // Facing a five, every cell that stops it; else the cells near the stones.
    for (int i = 0; i < (oppFiveCount > 0 ? board.size() * board.size() : moveCount); ++i) {
        // Cells of the board in column order when a block is forced.
        const Cell m = oppFiveCount > 0 ? Cell{i / board.size(), i % board.size()} : moves[i];
        if (!board.mayPlay(m.x, m.y, side)) continue;
        board.put(m.x, m.y, side);
        Cell left[MaxCells];
        // A block that leaves any of the other side's fives open loses at once.
        if (oppFiveCount > 0 && fivesOf(board, opp, left, 1, oppFives, oppFiveCount) > 0) {
            board.take(m.x, m.y);
            continue;
        }
        // New fives go through the new stone.
        Cell lineCells[40];
        int lineCount = 0;
        // At most 4 directions times 8 cells, 32, so the array of 40 holds them.
        for (const auto& step : Steps)
            for (int k = -4; k <= 4; ++k) {
                const int x = m.x + k * step[0], y = m.y + k * step[1];
                if (k != 0 && x >= 0 && y >= 0 && x < board.size() && y < board.size()) lineCells[lineCount++] = {x, y};
            }
        Cell made[40];
        const int madeCount = fivesOf(board, side, made, 40, lineCells, lineCount);
        const bool four = madeCount > 0;
        // A block forced on the attacker costs no threat, four or not.
        const bool free = four || oppFiveCount > 0;
        bool won = free || threats > 0;
        // A quiet threat uses one up: with threats 1 it is followed only by fours and blocks, with
        // threats 0 none may be played.
        const int threatsNext = free ? threats : threats - 1;
        // The other side makes its own five first.
        if (won && fivesOf(board, opp, left, 1, oppFives, oppFiveCount) > 0) won = false;
        // A threat that would not win even if the other side passed is none.
        if (won && !four && !win(board, side, plies - 2, threatsNext)) won = false;
        // Every reply: against a four, only a stone on a line through a five
        // cell, within reach of its five, can stop it.
        bool mayStop[MaxSize][MaxSize] = {};
        // Every cell within five of a five cell, along any line, may stop the four; no other reply
        // is tried against it.
        for (int i = 0; i < madeCount; ++i)
            for (const auto& step : Steps)
                for (int k = -5; k <= 5; ++k) {
                    const int x = made[i].x + k * step[0], y = made[i].y + k * step[1];
                    if (x >= 0 && y >= 0 && x < board.size() && y < board.size()) mayStop[x][y] = true;
                }
        // Every reply must leave a win within two plies fewer, or the move fails.
        for (int x = 0; x < board.size() && won; ++x)
            for (int y = 0; y < board.size() && won; ++y) {
                if ((four && !mayStop[x][y]) || !board.mayPlay(x, y, opp)) continue;
                board.put(x, y, opp);
                // A reply that leaves a five loses at once.
                Cell still[1];
                // A reply that leaves one of the made fives open is lost, so it counts as a win.
                const bool stopped = !four || fivesOf(board, side, still, 1, made, madeCount) == 0;
                if (stopped && !win(board, side, plies - 2, threatsNext)) won = false;
                board.take(x, y);
            }
        board.take(m.x, m.y);
        if (won) {
            if (plies < 64) killer_[plies] = m.x * MaxSize + m.y;
            return true;
        }
        // A search cut by the budget returns at once and stores no failure, so the table keeps
        // only complete results.
        if (exhausted_) return false;
    }
    const auto known = failed_.find(key);
    // Each entry keeps one pair; it is replaced only when the new search had at least as many
    // plies and threats.
    if (known == failed_.end() || (plies >= known->second.plies && threats >= known->second.threats))
        failed_[key] = {plies, threats};
    return false;
}

// A Yes stands even if the budget ran out elsewhere; only a failure under an exhausted budget
// becomes Unknown.
Prover::Verdict Prover::wins(Board& board, int plies, int threats) {
    exhausted_ = false;
    const bool won = win(board, board.toMove(), plies, threats);
    return won ? Verdict::Yes : exhausted_ ? Verdict::Unknown : Verdict::No;
}

// Lost only if each playable move leaves the other side a win within one ply fewer.
Prover::Verdict Prover::loses(Board& board, int plies, int threats) {
    exhausted_ = false;
    const int side = board.toMove(), opp = other(side);
    bool lost = true, moved = false;
    for (int x = 0; x < board.size() && lost; ++x)
        for (int y = 0; y < board.size() && lost; ++y) {
            if (!board.mayPlay(x, y, side)) continue;
            moved = true;
            // A move that makes five at once ends the search as not lost.
            if (board.winsAt(x, y, side)) {
                lost = false;
                break;
            }
            board.put(x, y, side);
            lost = win(board, opp, plies - 1, threats);
            board.take(x, y);
        }
    // With no playable move at all, no loss is claimed.
    if (lost && moved) return Verdict::Yes;
    return exhausted_ ? Verdict::Unknown : Verdict::No;
}

}  // namespace slow_prover
