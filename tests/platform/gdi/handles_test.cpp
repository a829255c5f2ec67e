// Handles of graphics objects: every live object is found, from any thread,
// while others are made and deleted; a deleted one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "platform/gdi/dc.h"

namespace {

TEST(Handles, ThousandsOfObjectsStayFoundWhileOthersAreDeletedInAnyOrder) {
    // Far more objects than the table starts with, deleted in a shuffled
    // order: each deletion moves the entries that collided with it.
    std::vector<HPEN> pens;
    for (int i = 0; i < 6000; ++i) pens.push_back(CreatePen(PS_SOLID, i % 7, RGB(i & 255, 0, 0)));
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < 3000; ++i) brushes.push_back(CreateSolidBrush(RGB(0, i & 255, 0)));
    std::mt19937 rng(5);
    std::vector<size_t> order(pens.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<bool> gone(pens.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ASSERT_TRUE(DeleteObject(pens[order[k]]));
        gone[order[k]] = true;
        if (k % 500 != 0) continue;
        for (size_t i = 0; i < pens.size(); ++i)
            ASSERT_EQ(GetObjectType(pens[i]), gone[i] ? 0u : static_cast<DWORD>(OBJ_PEN)) << i << " after " << k;
        for (HBRUSH b : brushes) ASSERT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BRUSH));
    }
    for (HBRUSH b : brushes) EXPECT_TRUE(DeleteObject(b));
    for (HBRUSH b : brushes) EXPECT_FALSE(DeleteObject(b)) << "deleted twice";
}

TEST(Handles, LookupsOnManyThreadsFindTheirObjectsWhileOtherThreadsChurn) {
    // Each reader keeps its own pens and bitmap and draws with them; the
    // churners make and delete objects all the while, growing the table.
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto churn = [&] {
        std::vector<HBRUSH> held;
        for (int round = 0; !stop.load(); ++round) {
            for (int i = 0; i < 300; ++i) held.push_back(CreateSolidBrush(RGB(round & 255, i & 255, 0)));
            while (held.size() > (round % 2 ? 50u : 2500u)) {
                if (!DeleteObject(held.back())) failures.fetch_add(1);
                held.pop_back();
            }
        }
        for (HBRUSH b : held) DeleteObject(b);
    };
    auto read = [&] {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateBitmap(64, 64, 1, 32, nullptr);
        HBITMAP oldBmp = SelectObject(dc, bmp);
        std::vector<HPEN> mine;
        for (int i = 0; i < 40; ++i) mine.push_back(CreatePen(PS_SOLID, 0, RGB(0, 0, 255)));
        for (int k = 0; k < 20000; ++k) {
            HPEN p = mine[k % mine.size()];
            if (GetObjectType(p) != OBJ_PEN || !SelectObject(dc, p)) failures.fetch_add(1);
            MoveToEx(dc, k % 64, 0, nullptr);
            if (!LineTo(dc, k % 64, 63)) failures.fetch_add(1);
        }
        if (GetPixel(dc, 10, 10) != RGB(0, 0, 255)) failures.fetch_add(1);
        SelectObject(dc, reinterpret_cast<HPEN>(GetStockObject(BLACK_PEN)));
        for (HPEN p : mine) DeleteObject(p);
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    };
    std::vector<std::thread> churners, readers;
    for (int i = 0; i < 2; ++i) churners.emplace_back(churn);
    for (int i = 0; i < 3; ++i) readers.emplace_back(read);
    for (auto& t : readers) t.join();
    stop = true;
    for (auto& t : churners) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
