// The hand-off queue of the page workers: every item given reaches exactly
// one taker, whatever the givers and takers at once; items that wait are
// taken in order; closing wakes every taker parked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/hand_off_queue.h"

using namespace Korvane;

namespace {

TEST(HandOffQueueTest, ItemsWaitingAreTakenInOrder)
{
    HandOffQueue<int> queue;
    for (int i = 0; i < 5; i++) queue.Give(i);
    EXPECT_EQ(queue.Waiting(), 5u);
    for (int i = 0; i < 5; i++) {
        int item = -1;
        ASSERT_TRUE(queue.Take(&item));
        EXPECT_EQ(item, i);
    }
    EXPECT_EQ(queue.Waiting(), 0u);
}

// Givers and takers in several mixes: items given while takers are parked
// go straight to them, the others wait; none is lost or taken twice, and
// a move-only item arrives whole.
TEST(HandOffQueueTest, EveryItemReachesOneTaker)
{
    struct Mix {
        int givers, takers, perGiver;
        bool pause;  // givers pause now and then, so that takers park
    };
    const Mix mixes[] = {{1, 1, 20000, false}, {1, 8, 20000, true}, {8, 1, 5000, false},
                         {8, 8, 5000, true},   {4, 16, 5000, true}, {16, 4, 2000, false}};
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(testing::Message() << mix.givers << " givers, " << mix.takers << " takers");
        HandOffQueue<std::unique_ptr<int>> queue;
        const int total = mix.givers * mix.perGiver;
        std::vector<std::atomic<int>> seen(static_cast<size_t>(total));
        std::atomic<int> taken{0};
        std::vector<std::thread> takers, givers;
        for (int t = 0; t < mix.takers; t++) {
            takers.emplace_back([&] {
                std::unique_ptr<int> item;
                while (queue.Take(&item)) {
                    seen[size_t(*item)].fetch_add(1);
                    taken.fetch_add(1);
                    item.reset();
                }
            });
        }
        for (int g = 0; g < mix.givers; g++) {
            givers.emplace_back([&, g] {
                for (int i = 0; i < mix.perGiver; i++) {
                    queue.Give(std::unique_ptr<int>(new int(g * mix.perGiver + i)));
                    if (mix.pause && i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        for (std::thread& giver : givers) giver.join();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (taken.load() < total && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.Close();
        for (std::thread& taker : takers) taker.join();
        ASSERT_EQ(taken.load(), total);
        int wrong = 0;
        for (int i = 0; i < total; i++) wrong += seen[size_t(i)].load() != 1;
        EXPECT_EQ(wrong, 0);
    }
}

// Close wakes every taker parked (and one that comes later returns at
// once); what is given after it is dropped; opened again, it hands items
// on as before.
TEST(HandOffQueueTest, CloseWakesEveryTakerAndOpenServesAgain)
{
    HandOffQueue<int> queue;
    std::atomic<int> refused{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 6; t++) {
        takers.emplace_back([&] {
            int item;
            if (!queue.Take(&item)) refused.fetch_add(1);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.Close();
    for (std::thread& taker : takers) taker.join();
    EXPECT_EQ(refused.load(), 6);
    int item = 0;
    EXPECT_FALSE(queue.Take(&item));
    queue.Give(7);
    EXPECT_EQ(queue.Waiting(), 0u);

    queue.Open();
    std::thread taker([&] { EXPECT_TRUE(queue.Take(&item)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Give(9);
    taker.join();
    EXPECT_EQ(item, 9);
}

}  // namespace
