// Insertion order, look-up and removal of OrderedMap, checked against a plain model.
#include "text/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lingwell {
namespace {

// Lists the keys in iteration order, so one comparison with a literal vector checks order and
// content together.
std::vector<std::string> keys_of(const OrderedMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

TEST(OrderedMap, KeepsInsertionOrderAndPlaceOnReassign) {
    OrderedMap<int> map{{"b", 1}, {"a", 2}, {"c", 3}};
    map["a"] = 20;
    map.insert_or_assign("d", 4);
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(map.at("a"), 20);
    EXPECT_TRUE(map.erase("b"));
    EXPECT_FALSE(map.erase("b"));
    map["b"] = 5;  // a removed key comes back last, as in Python
    EXPECT_EQ(keys_of(map), (std::vector<std::string>{"a", "c", "d", "b"}));
    EXPECT_EQ(map.find("zz"), nullptr);
    EXPECT_THROW(map.at("zz"), std::out_of_range);
}

TEST(OrderedMap, CopiesAreIndependentAndEqual) {
    OrderedMap<int> map;
    for (int i = 0; i < 100; ++i) map[std::to_string(i)] = i;
    OrderedMap<int> copy = map;
    EXPECT_EQ(copy, map);
    // The write goes to the copy after it compared equal; storage shared between the two would
    // show up as -1 in the original.
    copy["5"] = -1;
    EXPECT_EQ(map.at("5"), 5);
    OrderedMap<int> moved = std::move(copy);
    EXPECT_EQ(moved.at("5"), -1);
    EXPECT_EQ(moved.size(), 100u);
}

// The fixed seed repeats the same 20000 steps on each run. With only 500 possible keys, most steps
// meet keys seen before, so removal, re-adding and reassignment are all exercised; about one step
// in four erases.
TEST(OrderedMap, AgreesWithAModelUnderRandomOperations) {
    std::mt19937 random(7);
    OrderedMap<int> map;
    std::vector<std::pair<std::string, int>> model;
    for (int step = 0; step < 20000; ++step) {
        std::string key = "k" + std::to_string(random() % 500);
        auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
        if (random() % 4 == 0) {
            EXPECT_EQ(map.erase(key), it != model.end());
            if (it != model.end()) model.erase(it);
        } else {
            // The model spells out the order rule: a key already present keeps its place and only
            // its value changes, while a new key goes to the back.
            map[key] = step;
            if (it != model.end()) it->second = step; else model.emplace_back(key, step);
        }
    }
    // This has to stop the test on failure, because the loop below indexes the model by the map's
    // position and a longer map would read past its end.
    ASSERT_EQ(map.size(), model.size());
    std::size_t i = 0;
    for (const auto& [key, value] : map) {
        EXPECT_EQ(key, model[i].first);
        EXPECT_EQ(value, model[i].second);
        ++i;
    }
}

}  // namespace
}  // namespace lingwell
