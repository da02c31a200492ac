// The game program with the UI toolkit over it: once the game has launched, a popover opens over
// its frames with a table of a few rows, one of them selected. Run headless with --frames and
// --screenshot, it leaves a picture of the toolkit drawing over a running game frame:
//   ve-ui-demo --headless --bundle DIR --frames 60 --screenshot demo.png
// Its last row closes the popover and opens the social-network client's pull-in overlay on the
// bottom edge (its pages come from the service of --client-settings), as an application embedding
// the client would. Unlike the game, it turns the client's Game Center support on: the overlay's
// Game Center page signs the player in to the game service, shows its leaderboards and
// achievements and syncs the service's history to it.

#include <GameLumen.h>

#include <framework/iphone/main.h>
#include <host/Application.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/Window.h>
#include <host/ui/InterfaceTurn.h>
#include <host/ui/Label.h>
#include <host/ui/PopoverController.h>
#include <host/ui/TableViewController.h>
#include <host/ui/Window.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::Rect;
using host::ui::make;
using host::ui::Ref;

// Where the popover points from and how big its content is, in the interface's points.
const Rect ANCHOR{20, 40, 40, 40};
const host::Size CONTENT_SIZE{260, 22 + 6 * 44};
const host::ui::IndexPath SELECTED_ROW{0, 1};

// One titled section of rows, each a cell with a label; the last one runs its operation.
class DemoListController : public host::ui::TableViewController {
 public:
  explicit DemoListController(std::function<void()> lastRowSelected)
      : m_lastRowSelected(std::move(lastRowSelected)) {
    setTitle("Toolkit");
    setContentSizeForViewInPopover(CONTENT_SIZE);
  }

  void viewDidLoad() override { tableView()->setBackgroundColor(host::ui::Color::white()); }
  int numberOfRows(host::ui::TableView&, int) override { return int(m_rows.size()); }
  std::string titleForHeader(host::ui::TableView&, int) override { return "Host UI toolkit"; }
  Ref<host::ui::TableViewCell> cellForRow(host::ui::TableView& table, host::ui::IndexPath path) override {
    Ref<host::ui::TableViewCell> cell = table.dequeueReusableCell("row");
    if (!cell) {
      cell = make<host::ui::TableViewCell>("row");
      Ref<host::ui::Label> label = make<host::ui::Label>(Rect{12, 0, 300, 44});
      label->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
      cell->contentView()->addSubview(label);
    }
    static_cast<host::ui::Label&>(*cell->contentView()->subviews().front()).setText(m_rows[path.row]);
    return cell;
  }
  void didSelectRow(host::ui::TableView&, host::ui::IndexPath path) override {
    if (path.row == int(m_rows.size()) - 1) m_lastRowSelected();
  }

 private:
  const std::vector<std::string> m_rows{
      "Labels and buttons", "Scroll views",      "Tables",
      "Popovers",           "Alerts and sheets", "The client's pull-in overlay"};
  std::function<void()> m_lastRowSelected;
};

// The UI over the game: a window of the toolkit on the program's window, a root turned with the
// interface (touches pass through it to the game), and the popover beside an anchor on the root.
class Demo {
 public:
  void open() {
    host::Window* shell = host::Window::main();
    if (!shell) return;
    m_window = make<host::ui::Window>(host::Screen::main().bounds());
    m_window->makeKeyAndVisible();
    shell->setUiWindow(m_window.get());
    m_root = make<host::ui::View>();
    m_root->setUserInteractionEnabled(false);
    m_window->addSubview(m_root);
    host::ui::placeTurned(*m_root, m_window->bounds(), host::Application::shared().statusBarOrientation());
    Ref<DemoListController> list = make<DemoListController>([this] { openPullTab(); });
    m_popover = make<host::ui::PopoverController>(list);
    m_popover->presentPopoverFromRect(ANCHOR, m_root.get(), host::ui::POPOVER_ARROW_LEFT, false);
    list->tableView()->selectRow(SELECTED_ROW, false);
  }

 private:
  void openPullTab() {
    m_popover->dismissPopoverAnimated(false);
    GameLumen::activatePullTab();
  }

  Ref<host::ui::Window> m_window;
  Ref<host::ui::View> m_root;
  Ref<host::ui::PopoverController> m_popover;
};

}  // namespace

int main(int argc, char** argv) {
  Demo demo;
  GameLumen::setGameCenterSupport(true);
  // The first turn of the main run loop comes after the launch built the window.
  host::RunLoop::main().perform([&demo] { demo.open(); });
  return framework::main(argc, argv, "ve-ui-demo");
}
