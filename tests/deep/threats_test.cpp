// Threat search: VCF against the default engine's, its wins followed up
// move by move, renju white's four whose block is a foul, and VCT.
#include <cstring>
#include <random>

#include "deep_helpers.h"
#include "engine/engine.h"

namespace deep_test {
namespace {

// After a claimed win by fours, the first four and its forced block leave
// the attacker a win by fours again (or an unstoppable threat).
void expectWinHoldsUp(Position& pos, ThreatSearch& threats, int move, int depth = 0) {
    ASSERT_GE(move, 0);
    const int me = pos.sideToMove();
    int cells[2];
    if (fiveCellsOf(pos, me, cells, 1)) return;
    ASSERT_GE(pos.threat(move, me), MakesFour) << "a win by fours moves fours only";
    if (pos.threat(move, me) == MakesOpenFour) return;
    pos.play(move);
    const int blocks = fiveCellsOf(pos, me, cells, 2);
    ASSERT_GE(blocks, 1);
    if (blocks == 1 && pos.mayPlay(cells[0], pos.sideToMove())) {
        pos.play(cells[0]);
        const int next = threats.findVcf(pos, 40, 1000000);
        EXPECT_GE(next, 0) << "the win fell apart " << depth << " fours in";
        if (next >= 0) expectWinHoldsUp(pos, threats, next, depth + 1);
        pos.undo();
    }
    pos.undo();
}

TEST(DeepThreats, VcfFindsEveryWinTheDefaultEngineFinds) {
    std::mt19937 rng(99);
    ThreatSearch threats;
    int wins = 0, checked = 0;
    for (int trial = 0; trial < 400; ++trial) {
        auto pos = emptyPosition(deep::Rule::Freestyle, 20);
        std::memset(board, 0, sizeof board);
        openPlayingArea(20, 20);
        init();
        const int stones = 10 + static_cast<int>(rng() % 30);
        for (int i = 0; i < stones; ++i) {
            const int x = 6 + static_cast<int>(rng() % 8), y = 6 + static_cast<int>(rng() % 8);
            if (board[x][y] != 0) continue;
            const int side = i % 2;
            MakeMove(x, y, side == 0 ? MyStone : OpponentStone);
            pos->setStone(x, y, side);
        }
        if (check_over() || hasFour(OpponentStone)) continue;
        pos->setSideToMove(0);
        ++checked;
        const bool expected = vcf(0, MyStone, -1, -1);
        const int move = threats.findVcf(*pos, 40, 1000000);
        if (expected) {
            ++wins;
            EXPECT_GE(move, 0) << "trial " << trial;
        }
        if (move >= 0) expectWinHoldsUp(*pos, threats, move);
    }
    EXPECT_GT(wins, 20);
    EXPECT_GT(checked, 200);
    std::memset(board, 0, sizeof board);
    init();
}

// White's four can only be blocked on a double three of black's: a win
// under renju, nothing under free-style.
TEST(DeepThreats, RenjuWhiteWinsWithAFourBlackMayNotBlock) {
    const std::initializer_list<const char*> rows = {
        ".......",
        ".......",
        "...X.X.",
        "....XX.",
        "X.OOO*X",
    };
    auto renju = emptyPosition(deep::Rule::Renju);
    const int foul = draw(*renju, rows);
    ASSERT_EQ(renju->sideToMove(), 1);
    EXPECT_TRUE(renju->isFoul(foul));
    ThreatSearch threats;
    EXPECT_EQ(threats.findVcf(*renju, 20, 100000), slotOf(3 + 1, 3 + 4));

    auto free = emptyPosition(deep::Rule::Freestyle);
    draw(*free, rows);
    EXPECT_EQ(threats.findVcf(*free, 20, 100000), -1);
}

// Two open twos crossing at a free cell: a double three there wins,
// though no win by fours is on the board.
TEST(DeepThreats, VctFindsAWinThroughOpenThrees) {
    auto pos = emptyPosition(deep::Rule::Freestyle);
    draw(*pos, {
                   ".......O",
                   "..X.....",
                   "...X....",
                   "..XX....",
                   "......O.",
                   "........",
                   "O.......",
                   "....O...",
               });
    ThreatSearch threats;
    ASSERT_EQ(pos->sideToMove(), 0);
    EXPECT_EQ(threats.findVcf(*pos, 30, 100000), -1);
    const int win = threats.findVct(*pos, 4, 2000000);
    ASSERT_GE(win, 0);
    EXPECT_GE(pos->threat(win, 0), MakesThree);
    EXPECT_EQ(pos->threat(slotOf(3 + 4, 3 + 3), 0), MakesDoubleThree);
}

// Renju: white may answer black's open three with a stone that turns
// black's straight-four cell into a double-three foul.
TEST(DeepThreats, RenjuWhiteDefendsByMakingTheFourCellAFoul) {
    auto pos = emptyPosition(deep::Rule::Renju);
    for (const auto& [x, y] : {std::pair{7, 5}, {7, 6}, {7, 7}, {8, 5}, {8, 6}, {8, 7}, {9, 4}, {9, 7}, {10, 5}})
        pos->setStone(x, y, 0);
    for (const auto& [x, y] : {std::pair{5, 8}, {6, 4}, {7, 4}, {7, 9}, {8, 4}, {9, 9}, {10, 7}, {11, 2}})
        pos->setStone(x, y, 1);
    pos->setSideToMove(1);
    ASSERT_TRUE(hasOpenFourThreat(*pos, 0));
    MoveList defences;
    defencesAgainstOpenFour(*pos, 0, defences);
    for (const auto& [x, y] : {std::pair{9, 5}, {6, 5}, {11, 5}, {6, 6}, {10, 6}})
        EXPECT_TRUE(defences.contains(slotOf(x, y))) << x << "," << y;
    for (const auto& [x, y] : {std::pair{6, 6}, {10, 6}}) {
        pos->play(slotOf(x, y));
        EXPECT_TRUE(pos->isFoul(slotOf(9, 5))) << "after " << x << "," << y;
        EXPECT_FALSE(hasOpenFourThreat(*pos, 0));
        pos->undo();
    }
}

// Caro: O . X X X X . O is no open four, since a stone on either empty
// cell closes the five at the other; a four beside a stone has two blocks.
TEST(DeepThreats, CaroFourNextToAStoneHasTwoBlocks) {
    auto pos = emptyPosition(deep::Rule::Caro);
    const int four = draw(*pos, {
                                    "...........",
                                    "O.XXX*.O...",
                                    "...........",
                                    "...O.......",
                                });
    ASSERT_EQ(pos->sideToMove(), 0);
    EXPECT_EQ(pos->threat(four, 0), MakesFour);
    EXPECT_FALSE(hasOpenFourThreat(*pos, 0));
    ThreatSearch threats;
    EXPECT_EQ(threats.findVcf(*pos, 20, 100000), -1);

    pos->play(four);
    int blocks[8];
    const int count = defencesAgainstFives(*pos, 0, blocks, 8);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
        pos->play(blocks[i]);
        EXPECT_TRUE(pos->fiveCells(0).empty());
        pos->undo();
    }
}

// Renju: black's 7,8 is a double four, a foul, until white's double three
// at 7,7 blocks one of the fours; then black has a four to answer with, so
// the double three is no sure win by itself.
TEST(DeepThreats, RenjuWhitesDoubleThreeThatFreesABlackFourIsNoShortcut) {
    auto pos = emptyPosition(deep::Rule::Renju);
    for (const auto& [x, y] : {std::pair{7, 6}, {7, 12}, {3, 7}, {10, 7}, {2, 8}, {10, 12}, {4, 9}, {4, 5}, {6, 9}})
        pos->block(x, y);
    for (const auto& [x, y] : {std::pair{7, 9}, {7, 10}, {7, 11}, {4, 7}, {5, 7}, {6, 7}, {8, 7}, {9, 7}, {3, 8}, {4, 8},
                               {5, 8}, {4, 6}, {8, 10}, {9, 11}})
        pos->setStone(x, y, 0);
    for (const auto& [x, y] : {std::pair{8, 8}, {9, 9}, {8, 6}, {9, 5}, {0, 0}, {0, 2}, {0, 4}, {0, 6}, {0, 8}, {0, 10},
                               {0, 12}, {0, 14}, {14, 0}})
        pos->setStone(x, y, 1);
    pos->setSideToMove(1);
    const int doubleThree = slotOf(7, 7), foul = slotOf(7, 8);
    ASSERT_TRUE(pos->fourCells(0).empty());
    ASSERT_TRUE(pos->isFoul(foul));
    ASSERT_EQ(pos->threat(doubleThree, 1), MakesDoubleThree);
    EXPECT_FALSE(hasDoubleThreat(*pos, 1));
    pos->play(doubleThree);
    EXPECT_TRUE(pos->fourCells(0).contains(foul));
    EXPECT_TRUE(pos->mayPlay(foul, 0));
}

}  // namespace
}  // namespace deep_test
