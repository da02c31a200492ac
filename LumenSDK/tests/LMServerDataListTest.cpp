// The server data list's URL index: what lies under a URL, lookups among duplicates, and objects
// that take another URL while they are listed.

#include "LMServerDataList.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string BASE = "https://service.test/lumen/";

LMServerDataPtr objectAt(const std::string& path) {
  auto data = std::make_shared<LMAbstractServerData>();
  data->set_url(BASE + path);
  return data;
}

std::vector<std::string> pathsOf(const std::vector<LMServerDataPtr>& objects) {
  std::vector<std::string> paths;
  for (const LMServerDataPtr& data : objects) paths.push_back(data->_url().substr(BASE.size()));
  return paths;
}

auto is(const LMServerDataPtr& object) {
  return [object](const LMAbstractServerData& data) { return &data == object.get(); };
}

TEST(LMServerDataListTest, RemovesWhatLiesUnderAUrlAndNothingElse) {
  // More beginnings than a Url keeps: the last ones are found all the same.
  const std::string DEEP = "deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q";
  const std::vector<std::string> listed = {
      "page/p1",     "page/p10", "page/p1/part", "page/p1?cache=x", "page/p1?cache=x&v=2",
      "page/p1#top", "page/p2",  "page/",        "pages/p1",        "page-old",
      DEEP};
  struct Case {
    std::string prefix;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"page/p1", {"page/p1", "page/p1/part", "page/p1?cache=x", "page/p1?cache=x&v=2", "page/p1#top"}},
      {"page/p1?cache=", {"page/p1?cache=x", "page/p1?cache=x&v=2"}},
      {"page/p1?cache=x", {"page/p1?cache=x", "page/p1?cache=x&v=2"}},
      {"page/",
       {"page/p1", "page/p10", "page/p1/part", "page/p1?cache=x", "page/p1?cache=x&v=2", "page/p1#top",
        "page/p2", "page/"}},
      {"page",
       {"page/p1", "page/p10", "page/p1/part", "page/p1?cache=x", "page/p1?cache=x&v=2", "page/p1#top",
        "page/p2", "page/"}},
      {"page/p", {}},
      {"page/p3", {}},
      {"pages/p1/part", {}},
      {"deep/a/b", {DEEP}},
      {"deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p", {DEEP}},
      {"deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/", {DEEP}},
      {"deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q", {DEEP}},
      {"deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/", {DEEP}},
      {"deep/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r", {}},
      {"", listed},
  };
  // A list without the index of beginnings walks to the same answers.
  for (const auto index : {LMServerDataList::Index::URLS_AND_BEGINNINGS, LMServerDataList::Index::URLS}) {
    for (const Case& test : cases) {
      SCOPED_TRACE("prefix \"" + test.prefix + "\", index " + std::to_string(int(index)));
      LMServerDataList list(index);
      for (const std::string& path : listed) list.add(objectAt(path));
      EXPECT_EQ(pathsOf(list.removeUnder(BASE + test.prefix)), test.removed);
      for (const std::string& path : listed) {
        const bool removed = std::count(test.removed.begin(), test.removed.end(), path) != 0;
        EXPECT_EQ(list.contains(BASE + path), !removed) << path;
      }
      EXPECT_EQ(list.size(), listed.size() - test.removed.size());
    }
  }
}

// A URL's beginnings are hashed on from those it shares with the URL hashed before it: whatever URL
// came before, each finds what lies under it, and every listing comes out of the index again.
TEST(LMServerDataListTest, WhatLiesUnderAUrlIsFoundWhateverWasHashedBefore) {
  const std::vector<std::string> paths = {"a/b/c", "a/b/d/e", "a/bc/d", "a/b?c=1", "a/b",
                                          "a/b/",  "a/b/c/d", "x/b/c",  "a/b/d",   "a/bcd/e"};
  for (size_t first = 0; first < paths.size(); ++first) {
    std::vector<std::string> order = paths;
    std::rotate(order.begin(), order.begin() + long(first), order.end());
    for (const std::string& prefix : order) {
      SCOPED_TRACE("order from \"" + order.front() + "\", prefix \"" + prefix + "\"");
      LMServerDataList list;
      std::vector<std::string> under;
      for (const std::string& path : order) {
        list.add(objectAt(path));
        if (LMServerDataList::urlIsUnder(BASE + path, BASE + prefix)) under.push_back(path);
      }
      EXPECT_EQ(pathsOf(list.removeUnder(BASE + prefix)), under);
      list.removeIf([](const LMAbstractServerData&) { return true; });
      EXPECT_TRUE(list.removeUnder(BASE).empty());
    }
  }
}

TEST(LMServerDataListTest, AUrlStaysListedWhileAnyOfItsObjectsIs) {
  LMServerDataList list;
  const LMServerDataPtr first = objectAt("a"), second = objectAt("a"), other = objectAt("b");
  for (const LMServerDataPtr& data : {first, second, other}) list.add(data);
  list.addOnce(first);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.find(BASE + "a"), first);

  EXPECT_EQ(list.removeIf(is(first)), std::vector<LMServerDataPtr>{first});
  EXPECT_EQ(list.find(BASE + "a"), second);
  EXPECT_FALSE(list.contains(first));
  list.removeIf(is(second));
  EXPECT_FALSE(list.contains(BASE + "a"));
  EXPECT_EQ(list.find(BASE + "a"), nullptr);
  EXPECT_TRUE(list.contains(BASE + "b"));

  list.clear();
  EXPECT_FALSE(list.contains(BASE + "b"));
  list.add(other);
  EXPECT_EQ(list.find(BASE + "b"), other);

  // Among several objects of a URL the first in the list's order is found, also once a sort has
  // put a later one first.
  const LMServerDataPtr added = objectAt("c"), sortedFirst = objectAt("c");
  added->set_fetchPriority(5);
  sortedFirst->set_fetchPriority(1);
  list.add(added);
  list.add(sortedFirst);
  list.sort([](const LMServerDataPtr& x, const LMServerDataPtr& y) {
    return x->_fetchPriority() < y->_fetchPriority();
  });
  EXPECT_EQ(list.find(BASE + "c"), sortedFirst);
}

TEST(LMServerDataListTest, RemovingAnObjectTakesEveryListingOfItAndNoOther) {
  LMServerDataList list;
  const LMServerDataPtr first = objectAt("a"), twin = objectAt("a"), other = objectAt("b");
  for (const LMServerDataPtr& data : {first, other, twin, first}) list.add(data);
  list.remove(*first);
  EXPECT_EQ(list.items(), (LMServerDataList::Items{other, twin}));
  EXPECT_EQ(list.find(BASE + "a"), twin);
  list.remove(*twin);
  EXPECT_FALSE(list.contains(BASE + "a"));
  list.remove(*first);  // listed no more
  EXPECT_EQ(list.items(), LMServerDataList::Items{other});
  EXPECT_TRUE(list.contains(BASE + "b"));
  // Listed twice, and the only object of its URL: both listings go.
  list.add(other);
  list.remove(*other);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.contains(BASE + "b"));
}

// A caller hands over the Url it has hashed: an equal text's is used, another text's is not.
TEST(LMServerDataListTest, AHandedUrlOfAnotherTextIsNotTakenForTheObjects) {
  LMServerDataList list;
  const LMServerDataPtr page = objectAt("page/p1"), twin = objectAt("page/p1");
  const std::string sameText = page->_url(), otherText = BASE + "page/p2";
  list.add(page, LMServerDataList::Url(otherText));
  list.add(twin, LMServerDataList::Url(sameText));
  EXPECT_EQ(list.find(sameText), page);
  EXPECT_FALSE(list.contains(otherText));

  list.remove(*page, LMServerDataList::Url(otherText));
  EXPECT_EQ(list.find(sameText), twin);
  list.remove(*twin, LMServerDataList::Url(sameText));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(list.contains(sameText));
}

// A redirected page takes its final URL while a cache may hold it.
TEST(LMServerDataListTest, AListedObjectIsFoundByItsNewUrlOnly) {
  LMServerDataList cache, queue;
  const LMServerDataPtr page = objectAt("page/p1"), kept = objectAt("page/p2");
  cache.add(page);
  cache.add(kept);
  queue.add(page);

  page->set_url(BASE + "page/final");
  for (const LMServerDataList* list : {&cache, &queue}) {
    EXPECT_FALSE(list->contains(BASE + "page/p1"));
    EXPECT_EQ(list->find(BASE + "page/final"), page);
  }
  EXPECT_TRUE(cache.removeUnder(BASE + "page/p1").empty());
  EXPECT_EQ(queue.removeUnder(BASE + "page/final"), std::vector<LMServerDataPtr>{page});
  EXPECT_TRUE(cache.contains(page));

  // Renamed again once only the cache holds it; an object no list holds is renamed freely.
  page->set_url(BASE + "page/again");
  EXPECT_EQ(cache.removeUnder(BASE + "page/"), (std::vector<LMServerDataPtr>{page, kept}));
  kept->set_url(BASE + "page/p3");
  EXPECT_FALSE(cache.contains(BASE + "page/p3"));
  EXPECT_TRUE(cache.empty() && queue.empty());
}

}  // namespace
