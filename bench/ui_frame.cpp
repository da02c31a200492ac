// UI frames of a 200-view tree (20 rows of a text cell and its badge, each row also holding a
// coloured bar and an icon square, under a window of ten panels): one in which one view animates,
// one in which nothing changed. A frame is the end-of-turn passes (layout, display of the views
// marked, animation tick), then, when something changed, the render of the damaged part into the
// UI layer and its packed copy for the upload. The baseline repaints the same tree whole: every
// view draws again, the whole layer renders and copies.
#include "RatioReporter.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Animation.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/TextLayout.h>
#include <host/ui/Window.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace host;
using namespace host::ui;

const float SCALE = 2;
const int64_t FRAME_MICROS = 16667;

// A row's text, drawn by its cell.
class TextCell : public ui::View {
 public:
  TextCell(const Rect& frame, std::string text) : ui::View(frame), m_text(std::move(text)) {}
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    context.setFillColor(Color::black());
    TextLayout::drawLine(context, m_text, rect, Font::boldSystemFont(16), TextAlignment::LEFT);
  }

 private:
  std::string m_text;
};

class Square : public ui::View {
 public:
  Square(const Rect& frame, Color color) : ui::View(frame), m_color(color) {}
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    context.setFillColor(m_color);
    context.fillRect(rect.inset(2, 2));
  }

 private:
  Color m_color;
};

struct Scene {
  ManualClock clock{1000000};
  ScopedClock scopedClock{clock};
  host::View glView{Rect{0, 0, 320, 480}};
  ui::Window window{Rect{0, 0, 320, 480}};
  Picture layer{int(320 * SCALE), int(480 * SCALE)};
  std::vector<uint8_t> upload;
  std::vector<ui::View*> views;
  Ref<ui::View> mover;

  explicit Scene(bool sliding) {
    window.setGameView(&glView);
    // 10 panels of 2 rows; each row: a cell with text, a badge with text, a bar, an icon: 10 + 20 * 4 + ...
    for (int p = 0; p < 10; ++p) {
      Ref<ui::View> panel = make<ui::View>(Rect{0, float(p) * 48, 320, 48});
      add(window, panel);
      for (int r = 0; r < 2; ++r) {
        const float y = float(r) * 24;
        Ref<ui::View> row = make<ui::View>(Rect{0, y, 320, 24});
        row->setBackgroundColor({1, 1, 1, 0.8f});
        add(*panel, row);
        add(*row, make<TextCell>(Rect{30, 0, 200, 24}, "Row " + std::to_string(p * 2 + r) + " of the page"));
        add(*row, make<TextCell>(Rect{240, 0, 40, 24}, std::to_string(p * 7 + r)));
        add(*row, make<Square>(Rect{0, 0, 24, 24}, Color{0.2f, 0.4f, 0.8f, 1}));
        Ref<ui::View> bar = make<ui::View>(Rect{0, 22, 320, 2});
        bar->setBackgroundColor({0.5f, 0.5f, 0.5f, 1});
        add(*row, bar);
        for (int i = 0; i < 3; ++i)
          add(*row, make<Square>(Rect{284 + float(i) * 12, 6, 10, 10}, Color{1, 0, 0, 1}));
      }
    }
    // 10 + 10 * 2 * 8 = 170 so far; 29 more plain views and the animating one make 200.
    for (int i = 0; i < 29; ++i) {
      Ref<ui::View> dot =
          make<Square>(Rect{float(i % 10) * 30, 440 + float(i / 10) * 12, 10, 10}, Color{0, 1, 0, 1});
      add(window, dot);
    }
    mover = make<Square>(Rect{0, 200, 40, 40}, Color{1, 1, 0, 1});
    add(window, mover);
    RunLoop::main().runPending();
    Renderer::render(window, layer, SCALE);
    window.takeDamage();
    if (!sliding) return;
    // One long slide: every frame shows it a little further on.
    Animation::begin("slide");
    Animation::setDuration(1e6);
    Animation::setCurve(AnimationCurve::LINEAR);
    mover->setCenter({300, 220});
    Animation::commit();
  }
  ~Scene() {
    Animation::setEnabled(false);
    Animation::setEnabled(true);
    RunLoop::main().runPending();
  }

  void add(ui::View& parent, Ref<ui::View> view) {
    views.push_back(view.get());
    parent.addSubview(std::move(view));
  }

  // The window's frame: its end-of-turn passes, then the changed part rendered and copied.
  void frame() {
    clock.advance(FRAME_MICROS);
    RunLoop::main().runPending();
    const Rect damage = window.takeDamage();
    if (damage.isNull()) return;
    Renderer::render(window, layer, SCALE, damage);
    copyForUpload(damage);
  }

  // The rows of damage (window points) copied tightly packed, as the presenter uploads them.
  void copyForUpload(const Rect& damage) {
    const Rect pixels = Rect{damage.x * SCALE, damage.y * SCALE, damage.width * SCALE, damage.height * SCALE}
                            .integral()
                            .intersection(Rect{0, 0, float(layer.width()), float(layer.height())});
    if (pixels.isEmpty()) return;
    const int x = int(pixels.x), y = int(pixels.y), w = int(pixels.width), h = int(pixels.height);
    upload.resize(size_t(w) * h * 4);
    for (int row = 0; row < h; ++row)
      std::memcpy(&upload[size_t(row) * w * 4], layer.data() + (y + row) * layer.stride() + x * 4,
                  size_t(w) * 4);
  }
};

void BM_DamageFrame(benchmark::State& state) {
  Scene scene(true);
  for (auto _ : state) {
    scene.frame();
    benchmark::DoNotOptimize(scene.upload.data());
  }
  state.counters["views"] = double(scene.views.size());
}

void BM_UnchangedFrame(benchmark::State& state) {
  Scene scene(false);
  for (auto _ : state) {
    scene.frame();
    benchmark::DoNotOptimize(scene.upload.data());
  }
  state.counters["views"] = double(scene.views.size());
}

void BM_FullRepaint(benchmark::State& state) {
  Scene scene(true);
  for (auto _ : state) {
    scene.clock.advance(FRAME_MICROS);
    for (ui::View* view : scene.views) view->setNeedsDisplay();
    RunLoop::main().runPending();
    scene.window.takeDamage();
    Renderer::render(scene.window, scene.layer, SCALE);
    scene.copyForUpload(scene.window.bounds());
    benchmark::DoNotOptimize(scene.upload.data());
  }
  state.counters["views"] = double(scene.views.size());
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("ui_frame_200_views_one_animating", BM_DamageFrame, BM_FullRepaint);
  bench::RatioReporter::registerPair("ui_frame_200_views_nothing_changed", BM_UnchangedFrame, BM_FullRepaint);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
