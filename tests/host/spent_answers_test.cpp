// Answers given back to the page worker that made them: held up to a
// bound of answers and of bytes, past which the giver keeps (and frees)
// them; the worker's Free lets go of all and makes room again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/spent_answers.h"

using namespace Korvane::serving;

namespace {

TEST(SpentAnswersTest, HeldUpToTheBoundsThenRefused)
{
    struct Case {
        const char* what;
        size_t size;  // of each answer
        size_t held;  // how many are taken before one is refused
    };
    const size_t answerBound = SpentAnswers::kMostAnswers;
    const size_t byteBound = SpentAnswers::kMostBytes;
    const Case cases[] = {
        {"small answers stop at the count", 1000, answerBound},
        {"large answers stop at the bytes", 100000, byteBound / 100000},
        {"one answer larger than the bound is never held", byteBound + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpentAnswers spent;
        std::string early(c.size, 'x');
        EXPECT_FALSE(spent.Give(early)) << "taken before the worker made room";
        EXPECT_EQ(early.size(), c.size);
        spent.Free();
        for (int round = 0; round < 2; round++) {
            size_t held = 0;
            for (;;) {
                std::string answer(c.size, 'a');
                if (!spent.Give(answer)) {
                    EXPECT_EQ(answer.size(), c.size) << "a refused answer stays with the giver";
                    break;
                }
                EXPECT_TRUE(answer.empty());
                ASSERT_LE(++held, answerBound);
            }
            EXPECT_EQ(held, c.held);
            spent.Free();  // room again for the next round
        }
    }
}

// A parked worker holds what it is given until its next page: all the
// workers together hold no more than their common bound, whatever their
// number; what one lets go of (freed, or gone) is room for the others.
TEST(SpentAnswersTest, AllWorkersTogetherHoldAtMostTheirBound)
{
    const size_t size = SpentAnswers::kMostBytes / 2;
    const size_t fits = SpentAnswers::kMostBytesOfAll / size;
    std::vector<std::unique_ptr<SpentAnswers>> workers;
    for (size_t i = 0; i < fits + 4; i++) {
        workers.emplace_back(new SpentAnswers);
        workers.back()->Free();
    }
    size_t held = 0;
    for (auto& worker : workers) {
        std::string answer(size, 'a');
        held += worker->Give(answer);
    }
    EXPECT_EQ(held, fits);
    workers.front()->Free();
    std::string first(size, 'a');
    EXPECT_TRUE(workers[1]->Give(first));
    std::string second(size, 'a');
    EXPECT_FALSE(workers[2]->Give(second));
    workers.erase(workers.begin() + 3);  // a worker gone lets go of what it held
    EXPECT_TRUE(workers[2]->Give(second));
}

}  // namespace
