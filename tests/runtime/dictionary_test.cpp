/*
 * Checks a dictionary that maps keys to caller-owned values through a comparison function chosen
 * at creation. Adding a key again hides the older entry instead of replacing it, and removal takes
 * the newest one off. Failures are reported as messages and by a return of 1, or null from a
 * lookup.
 */
#include "runtime/dictionary.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "test_support.h"

namespace {

TEST(Dictionary, NewerEntriesShadowOlderOnes) {
  uint32_t start = byteCnt();
  Dictionary* dict = newDict(20, 20, dictStrcmp, 1);
  // The values live on the stack and come back as the same pointers, so freeDict must leave them
  // alone.
  int v1 = 1, v2 = 2, v3 = 3;
  EXPECT_EQ(addToDict(dict, "tex.6tv", &v1), 0);
  EXPECT_EQ(addToDict(dict, "env.6tv", &v3), 0);
  EXPECT_EQ(addToDict(dict, "tex.6tv", &v2), 0);
  EXPECT_EQ(isInDict(dict, "tex.6tv"), &v2);
  EXPECT_EQ(rmFromDict(dict, "tex.6tv"), 0);
  EXPECT_EQ(isInDict(dict, "tex.6tv"), &v1) << "the older entry shows again";
  EXPECT_EQ(isInDict(dict, "env.6tv"), &v3);
  EXPECT_EQ(isInDict(dict, "none"), nullptr);
  freeDict(dict);
  EXPECT_EQ(byteCnt(), start);
}

// Returns 1 for equal keys, the opposite of strcmp. The last argument of newDict tells which sense
// applies: 1 with dictStrcmp, 0 with this function.
int sameInt(const void* a, const void* b) {
  return *static_cast<const int*>(a) == *static_cast<const int*>(b);
}

TEST(Dictionary, MatchSenseZeroTakesAnEqualityPredicate) {
  Dictionary* dict = newDict(2, 2, sameInt, 0);
  // probe has the value of k1 but another address, so a hit proves that the predicate was used and
  // not pointer comparison.
  int k1 = 7, k2 = 8, probe = 7;
  int value = 0;
  addToDict(dict, &k1, &value);
  addToDict(dict, &k2, &k2);
  EXPECT_EQ(isInDict(dict, &probe), &value);
  freeDict(dict);
}

TEST(Dictionary, NullArgumentsAndMissingKeysAreReported) {
  CapturedMessages messages;
  Dictionary* dict = newDict(2, 2, dictStrcmp, 1);
  int v = 0;
  EXPECT_EQ(isInDict(nullptr, "k"), nullptr);
  EXPECT_EQ(isInDict(dict, nullptr), nullptr);
  EXPECT_EQ(addToDict(nullptr, "k", &v), 1);
  EXPECT_EQ(addToDict(dict, nullptr, &v), 1);
  EXPECT_EQ(addToDict(dict, "k", nullptr), 1);
  EXPECT_EQ(rmFromDict(nullptr, "k"), 1);
  EXPECT_EQ(rmFromDict(dict, nullptr), 1);
  EXPECT_EQ(rmFromDict(dict, "k"), 1);
  freeDict(nullptr);
  freeDict(dict);
  // The messages are compared as one text, so their order must follow the calls above, including
  // the removal of a key that was never added.
  EXPECT_EQ(messages.text(),
            "isInDict: NULL dictionary!\n"
            "isInDict: NULL key!\n"
            "addToDict: NULL dictionary!\n"
            "addToDict: NULL key!\n"
            "addToDict: NULL value!\n"
            "rmFromDict: NULL dictionary!\n"
            "rmFromDict: NULL key!\n"
            "rmFromDict: Key not found!\n"
            "freeDict: NULL dictionary!\n");
}

}  // namespace
