// One draw of a page row through the client's skinned view: the "form_switchpicturetwoline_disc"
// row of our theme (background, picture, two lines of text, online status, switch on) at double
// resolution. The skinned view reads every theme image through the theme store at each draw, as the
// client does. The baseline draws the same images, decoded once beforehand, and the same texts
// straight with the toolkit.
#include "RatioReporter.h"

#include "LMSkinnedItemRenderer.h"
#include "LMSkinnedView.h"
#include "LMTheming.h"
#include "LumenClient.h"

#include <host/Paths.h>
#include <host/Screen.h>
#include <host/SystemLog.h>
#include <host/ui/BitmapContext.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::Dictionary;
using host::Rect;
using host::ui::BitmapContext;
using host::ui::Ref;

const char* const SKIN = "form_switchpicturetwoline_disc";
const float SCALE = 2;
const Rect ROW{0, 0, 320, 44};

const Dictionary ELEMENT{{"type", SKIN},
                         {"formid", "share"},
                         {"formdefault", 1},
                         {"text", "Share my scores"},
                         {"subtext", "Friends see your best levels"}};

// A client with our theme unpacked into a scratch Documents folder and current.
struct Theme {
  Theme() {
    char folder[] = "/tmp/bench-skinned-row-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    m_folder = folder;
    host::Paths::setUserDataDirectory(m_folder);
    host::Paths::setBundleDirectory(std::filesystem::path(LUMEN_THEME_ARCHIVE).parent_path().string());
    host::Screen::main().configure(320, 480, SCALE);
    host::SystemLog::setSink([](const std::string&) {});
    m_client = std::make_unique<LumenClient>();
    if (m_client->theming().setCurrentTheme(std::string("lumen")) != "lumen") std::abort();
    skin = *m_client->theming().getSkinDescription(SKIN);
  }
  // The view's drawing made the session (reachability, icon badge) and its data store, which go
  // with the client before their folder.
  ~Theme() {
    m_client.reset();
    std::filesystem::remove_all(m_folder);
  }
  LumenClient& client() { return *m_client; }
  LMTheming& theming() { return m_client->theming(); }
  Dictionary skin;

 private:
  std::string m_folder;
  std::unique_ptr<LumenClient> m_client;
};

void BM_SkinnedView(benchmark::State& state) {
  Theme theme;
  Dictionary form;
  const Ref<LMSkinnedView> view =
      host::ui::make<LMSkinnedView>(theme.client(), ELEMENT, theme.skin, ROW, &form, false);
  for (auto _ : state) {
    BitmapContext bitmap(ROW.size(), SCALE);
    view->drawRect(bitmap.context(), ROW);
    benchmark::DoNotOptimize(bitmap.context().hasDrawn());
  }
}

// The same items, their images decoded once.
void BM_DirectDrawing(benchmark::State& state) {
  Theme theme;
  struct Part {
    Dictionary item;
    Ref<host::ui::Image> image;
    std::string text;
  };
  std::vector<Part> parts;
  for (const host::Value& entry : *host::Value::lookup(theme.skin, "items").array()) {
    const Dictionary& item = *entry.dictionary();
    const std::string type = host::Value::lookup(item, "type").stringValue();
    const std::string id = host::Value::lookup(item, "id").stringValue();
    const char* imageKey = type == "image"          ? "themesrc"
                           : type == "onlinestatus" ? "onlineimage"
                                                    : "depressedimage";
    const std::string path = host::Value::lookup(item, imageKey).stringValue();
    parts.push_back({item, theme.theming().getImageFromPath(path),
                     type == "onelinetext" ? host::Value::lookup(ELEMENT, id).stringValue() : ""});
  }
  const Rect background = ROW;
  const LMSkinnedItemRenderer renderer(theme.theming());
  for (auto _ : state) {
    BitmapContext bitmap(ROW.size(), SCALE);
    for (const Part& part : parts) {
      const bool isBackground = host::Value::lookup(part.item, "id").stringValue() == "background";
      if (part.image)
        LMSkinnedItemRenderer::renderImageItem(bitmap.context(), part.item, part.image.get(), background,
                                               isBackground);
      else if (!part.text.empty())
        renderer.renderOneLineTextItem(bitmap.context(), part.item, part.text, ROW);
    }
    benchmark::DoNotOptimize(bitmap.context().hasDrawn());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("skinned_row_draw", BM_SkinnedView, BM_DirectDrawing);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
