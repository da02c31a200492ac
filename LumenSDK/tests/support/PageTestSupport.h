#ifndef LUMEN_TESTS_PAGETESTSUPPORT_H
#define LUMEN_TESTS_PAGETESTSUPPORT_H

// The navigation controllers' tests: pages of rows served from the fetch manager's cache, whose
// orders to the queue are logged, and the turns that run an animation to its end, over the skin
// tests' theme, session and window.

#include "LMUIDescription.h"
#include "SkinTestSupport.h"

#include <host/Json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

const char* const BASE = "https://lumen.test/lumen/";
const int64_t ANIMATION_MICROS = 200000;  // the toolkit's default duration

inline std::string url(const std::string& path) {
  return BASE + path;
}

// A page of rows drawn with the theme's "row" skin.
inline host::Dictionary pageData(const std::string& title, int rows = 3) {
  std::string items;
  for (int row = 1; row <= rows; ++row)
    items += std::string(row > 1 ? "," : "") + R"({"type": "row", "text": ")" + title + " " +
             std::to_string(row) + "\"}";
  const std::string json =
      R"({"uitype": "plaintable", "title": ")" + title + R"(", "groups": [{"items": [)" + items + "]}]}";
  return *host::parseJson(json)->dictionary();
}

// Pages served from the cache; the screens' orders to the queue are logged.
struct PageFetchManager : lumentest::CachingFetchManager {
  std::vector<std::string> calls;
  std::vector<LMServerDataPtr> posts;
  void attemptToPrefetchTabs() override { calls.push_back("prefetch tabs"); }
  void startFetching() override { calls.push_back("start"); }
  void stopFetching() override { calls.push_back("stop"); }
  void clearDataWithCompleteClean(bool complete) override {
    calls.push_back("clear " + std::to_string(complete));
  }
  int32_t queueServerDataForPost(LMServerDataPtr data) override {
    posts.push_back(std::move(data));
    return 0;
  }
};

class PageTest : public skintest::SkinTest {
 protected:
  PageFetchManager m_pages;

  // A page the fetch manager holds with data.
  std::shared_ptr<LMUIDescription> cache(const std::string& path, host::Dictionary data) {
    auto page = std::make_shared<LMUIDescription>(url(path), 10, 0);
    page->set_mainDataDictionary(std::move(data));
    m_pages.cache[page->_url()] = page;
    return page;
  }
  std::shared_ptr<LMUIDescription> cachePage(const std::string& path, int rows = 3) {
    return cache(path, pageData(path, rows));
  }
  static std::shared_ptr<LMUIDescription> page(const std::string& path) {
    return std::make_shared<LMUIDescription>(url(path), 10, 0);
  }

  // Runs the turns of an animation to its end.
  void animate() {
    turn();
    advance(ANIMATION_MICROS);
    turn();
  }
};

}  // namespace pagetest

#endif
