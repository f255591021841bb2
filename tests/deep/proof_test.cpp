// The deep engine's proofs, checked by a slow prover that shares none of its
// code: every win by fours, every win by fours and one open three, and every
// short win or loss its search proves, on positions drawn at random under
// each rule (renju with either side to move).
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "deep_helpers.h"
#include "slow_prover.h"

namespace deep_test {
namespace {

using slow_prover::Prover;

struct Claims {
    int positions = 0, vcf = 0, vct = 0, searchWins = 0, searchLosses = 0, confirmed = 0, unknown = 0;
};

std::string describe(const TurnPosition& turn) {
    std::ostringstream out;
    out << "side to move " << (turn.ownSide == 0 ? "black" : "white") << "; black";
    for (int side = 0; side < 2; ++side) {
        if (side == 1) out << "; white";
        for (int x = 0; x < turn.width; ++x)
            for (int y = 0; y < turn.height; ++y) {
                const int stone = turn.cell[x][y];
                if (stone != 0 && (stone == 1) == (side == turn.ownSide)) out << ' ' << x << ',' << y;
            }
    }
    return out.str();
}

// A run of five or more of one colour anywhere: the game would be over.
bool hasRunOfFive(const TurnPosition& turn) {
    constexpr int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int x = 0; x < turn.width; ++x)
        for (int y = 0; y < turn.height; ++y) {
            const int stone = turn.cell[x][y];
            if (stone == 0) continue;
            for (const auto& s : steps) {
                int length = 1;
                for (int k = 1; k < 5; ++k) {
                    const int nx = x + k * s[0], ny = y + k * s[1];
                    if (nx < 0 || ny < 0 || nx >= turn.width || ny >= turn.height || turn.cell[nx][ny] != stone) break;
                    ++length;
                }
                if (length >= 5) return true;
            }
        }
    return false;
}

constexpr long long ProverBudget = 2000000;

void checkProofs(Rule rule, slow_prover::Rule proverRule, unsigned seed, int positions,
                 void (*tune)(Search::Knobs&) = nullptr) {
    std::mt19937 rng(seed);
    Engine engine;
    engine.setTableBytes(1 << 20);
    if (tune) tune(engine.knobs());
    ThreatSearch threats;
    Claims claims;
    const auto verdict = [&](Prover::Verdict v, const char* what, const TurnPosition& turn, int plies) {
        if (v == Prover::Verdict::Yes) ++claims.confirmed;
        if (v == Prover::Verdict::Unknown) ++claims.unknown;
        if (v == Prover::Verdict::No) ADD_FAILURE() << what << " within " << plies << " plies refuted: " << describe(turn);
    };
    while (claims.positions < positions) {
        TurnPosition turn;
        turn.width = turn.height = 15;
        turn.rule = rule;
        // Black's and white's stones in turn near the middle; the side to
        // move follows the counts.
        const int stones = 10 + static_cast<int>(rng() % 26);
        int placed[2] = {0, 0};
        for (int i = 0; i < stones; ++i) {
            const int x = 3 + static_cast<int>(rng() % 9), y = 3 + static_cast<int>(rng() % 9);
            if (turn.cell[x][y] != 0) continue;
            const int side = placed[0] > placed[1] ? 1 : 0;
            turn.cell[x][y] = static_cast<std::uint8_t>(side + 1);  // 1 black, 2 white, recoded below
            ++placed[side];
        }
        const int toMove = placed[0] > placed[1] ? 1 : 0;
        // Cells as the turn wants them: 1 the side to move's, 2 the other's.
        turn.ownSide = toMove;
        for (int x = 0; x < 15; ++x)
            for (int y = 0; y < 15; ++y)
                if (turn.cell[x][y] != 0) turn.cell[x][y] = static_cast<std::uint8_t>(turn.cell[x][y] - 1 == toMove ? 1 : 2);
        if (hasRunOfFive(turn)) continue;
        ++claims.positions;

        slow_prover::Board board(15, proverRule);
        for (int x = 0; x < 15; ++x)
            for (int y = 0; y < 15; ++y)
                if (turn.cell[x][y] != 0) {
                    const int side = turn.cell[x][y] == 1 ? toMove : toMove ^ 1;
                    board.put(x, y, side == 0 ? slow_prover::Black : slow_prover::White);
                }
        board.setToMove(toMove == 0 ? slow_prover::Black : slow_prover::White);

        auto pos = std::make_unique<Position>();
        setUpPosition(*pos, turn);
        // Under knobs of the search only the search's claims are checked.
        threats.clearCache();
        const int vcfFirst = tune ? -1 : threats.findVcf(*pos, 30, 20000);
        if (const int first = vcfFirst; first >= 0) {
            ++claims.vcf;
            Prover prover(ProverBudget);
            prover.hint(xOf(first), yOf(first), threats.winLength());
            verdict(prover.wins(board, threats.winLength(), 0), "win by fours", turn, threats.winLength());
        }
        threats.clearCache();
        const int vctFirst = tune ? -1 : threats.findVct(*pos, 1, 20000);
        if (const int first = vctFirst; first >= 0) {
            ++claims.vct;
            // Most are short: a long search only when a short one fails.
            Prover quick(ProverBudget);
            quick.hint(xOf(first), yOf(first), 15);
            if (quick.wins(board, 15, 1) == Prover::Verdict::Yes) {
                verdict(Prover::Verdict::Yes, "win by fours and a three", turn, 15);
            } else {
                Prover prover(ProverBudget);
                prover.hint(xOf(first), yOf(first), 31);
                verdict(prover.wins(board, 31, 1), "win by fours and a three", turn, 31);
            }
        }

        engine.newGame();
        const Engine::Move move = engine.think(turn, nodeLimit(3000));
        if (!engine.search().rootValueKnown()) continue;
        const int value = engine.search().rootValue();
        const int plies = WinScore - std::abs(value);
        // Longer claims are within reach where only they are checked.
        const int reach = tune ? 2 : 0;
        if (value >= ProvenScore && plies <= 5 + reach) {
            ++claims.searchWins;
            Prover prover(ProverBudget);
            prover.hint(move.x, move.y, plies);
            verdict(prover.wins(board, plies, (plies - 3) / 2), "search's win", turn, plies);
        } else if (value <= -ProvenScore && plies <= 4 + reach) {
            ++claims.searchLosses;
            Prover prover(ProverBudget);
            verdict(prover.loses(board, plies, (plies - 4) / 2), "search's loss", turn, plies);
        }
    }
    // Enough claims of each kind for the check to mean something.
    if (!tune) {
        EXPECT_GE(claims.vcf, positions / 20);
        EXPECT_GE(claims.vct, positions / 40);
    }
    EXPECT_GE(claims.searchLosses, positions / 100);
    EXPECT_LE(claims.unknown, (claims.vcf + claims.vct + claims.searchWins + claims.searchLosses) / 10);
    std::printf("positions %d: wins by fours %d, by a three %d, search wins %d, losses %d; confirmed %d, unknown %d\n",
                claims.positions, claims.vcf, claims.vct, claims.searchWins, claims.searchLosses, claims.confirmed,
                claims.unknown);
}

constexpr int PositionsPerRule = 2000;

TEST(DeepProofs, HoldUnderFreestyle) { checkProofs(Rule::Freestyle, slow_prover::Rule::Freestyle, 101, PositionsPerRule); }
TEST(DeepProofs, HoldUnderExactFive) { checkProofs(Rule::Standard, slow_prover::Rule::ExactFive, 202, PositionsPerRule); }
TEST(DeepProofs, HoldUnderRenju) { checkProofs(Rule::Renju, slow_prover::Rule::Renju, 303, PositionsPerRule); }
// Pruned quiet moves must not make a node pass for a proven loss: with
// every quiet move after the first futile, the proofs still hold.
TEST(DeepProofs, HoldWhenEveryLateQuietMoveIsFutile) {
    checkProofs(Rule::Freestyle, slow_prover::Rule::Freestyle, 505, 600,
                [](Search::Knobs& knobs) {
                    knobs.moveFutilityDepth = 60;
                    knobs.moveFutilityMargin = -1000;
                });
}

// A node whose first moves lose by force must not skip its other quiet
// moves as futile and store itself as lost: every later visit would take
// that loss from the table, sooner than it comes or where there is none.
// Positions and lines where such a loss was once stored.
TEST(DeepProofs, FutileQuietMovesLeaveNoFalseLossInTheTable) {
    struct Case {
        std::initializer_list<const char*> rows;
        std::vector<std::pair<int, int>> line;
    };
    const Case cases[] = {
        {{".........", ".........", "...XO....", "..O......", ".O.....OO", ".........", ".X.X.....", "...X.....",
          "....XX..."},
         {{9, 7}, {8, 7}, {6, 4}, {8, 6}, {13, 7}, {12, 7}}},
        {{".X.......", "....O....", ".XX...X..", ".........", "O........", "...O.....", ".......O.", "....XOX..",
          "........."},
         {{6, 7}, {5, 7}, {6, 9}, {6, 6}, {6, 11}, {6, 10}}},
        {{"X......X.", "..X......", ".......X.", ".....O...", ".X.......", ".XO....OO", ".........", "......O..",
          "..OO....X"},
         {{10, 4}, {10, 6}, {4, 10}, {4, 9}, {10, 1}, {10, 2}}},
        {{".........", "O......XX", ".......O.", "....X....", "....XXX..", "....O.OX.", ".....O...", ".....O...",
          "........."},
         {{6, 7}, {10, 7}, {11, 7}, {9, 10}, {8, 12}, {8, 11}, {4, 5}, {5, 6}}},
    };
    int reached = 0;
    for (const Case& c : cases) {
        auto pos = emptyPosition(Rule::Freestyle);
        draw(*pos, c.rows);
        TranspositionTable table;
        table.resize(1 << 20);
        table.newSearch();
        auto history = std::make_unique<History>();
        history->clear();
        ThreatSearch threats;
        Search search(*pos, table, *history, threats, FittedWeights[static_cast<int>(Rule::Freestyle)]);
        SearchLimits limits;
        limits.nodes = 20000;
        search.think(limits);

        for (const auto& [x, y] : c.line) pos->play(slotOf(x, y));
        TableHit hit;
        if (!table.probe(pos->hash(), hit)) continue;
        ++reached;
        if (hit.value > -ProvenScore || hit.bound == LowerBound) continue;
        const int plies = hit.value + WinScore;  // stored from the node itself
        slow_prover::Board board(15, slow_prover::Rule::Freestyle);
        for (int x = 0; x < 15; ++x)
            for (int y = 0; y < 15; ++y) {
                if (pos->at(slotOf(x, y)) == BlackStone) board.put(x, y, slow_prover::Black);
                if (pos->at(slotOf(x, y)) == WhiteStone) board.put(x, y, slow_prover::White);
            }
        board.setToMove(pos->sideToMove() == 0 ? slow_prover::Black : slow_prover::White);
        Prover prover(ProverBudget);
        EXPECT_NE(prover.loses(board, plies, (plies - 2) / 2 + 1), Prover::Verdict::No)
            << "the table holds a loss within " << plies << " plies after line " << (&c - cases);
    }
    // The search must still come by some of these nodes for the check to mean anything.
    EXPECT_GE(reached, 2);
}

TEST(DeepProofs, HoldUnderCaro) { checkProofs(Rule::Caro, slow_prover::Rule::Caro, 404, PositionsPerRule); }

}  // namespace
}  // namespace deep_test
