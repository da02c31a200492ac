/*
 * Draws an element through a skin, a list of items, and looks after the form value, subviews and
 * touches that go with it. An item's id is the key of its value in the element, so drawing,
 * stretching and touches walk the same list and look values up by id. drawRect brings size and
 * form state up to date, then hands each visible item to ItemDrawing, which paints it or has a
 * subview made. The pressed item's id is shared state: touches, the element and the form model set
 * it, and drawing reads it. Touch handling paints nothing itself but changes state and asks for a
 * new draw.
 */
#include "LMSkinnedView.h"

#include "LMDataStore.h"
#include "LMImageData.h"
#include "LMPrivateSession.h"
#include "LMSkinnedItemRenderer.h"
#include "LMText.h"
#include "LMTheming.h"

#include <host/AddressBook.h>
#include <host/Application.h>
#include <host/NotificationCenter.h>
#include <host/Text.h>
#include <host/ui/GraphicsContext.h>
#include <lang/Integer.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using host::Dictionary;
using host::Rect;
using host::Value;
using host::ui::GraphicsContext;
using host::ui::Image;
using host::ui::Ref;

namespace {

const char* const BACKGROUND_ID = "background";
const char* const TEXT_INPUT_ID = "textinput";
const char* const SWITCH_ID = "switch";
// These three marks are looked for anywhere in an image value, not just at its start, and
// drawImage tests them in this order; a value with none of them is taken as an address to fetch.
const char* const THEME_IMAGE_MARK = "theme://";
const char* const WEB_VIDEO_MARK = "lumen-uiwebview://";
const char* const CONTACT_IMAGE_MARK = "lumen-contactimage://";
// An image value equal to this is looked up in the cache like an address, but it is not requested
// and leaves its place empty.
const char* const NO_REMOTE_IMAGE = "blank";
// Deactivating the item with this id also takes the element's link away, see
// syncImageActivationFromUIElement.
const char* const DISCLOSURE_ID = "disc";
// The page of an embedded video: the address without its scheme, then the item's width and height.
const char* const WEB_VIDEO_PAGE =
    "<html><head><style type=\"text/css\">body {background-color: transparent;color: white;    }    </style>"
    "    </head><body style=\"margin:0\">    <embed id=\"ytplayer\" src=\"%s%s\" "
    "type=\"application/x-shockwave-flash\" width=\"%0.0f\" height=\"%0.0f\"></embed></body></html>";

bool isSwitchForm(const std::string& kind) {
  return kind == "form_switch" || kind == "form_switchwithimage" || kind == "form_switchpicturetwoline" ||
         kind == "form_switchpicturetwoline_disc";
}

bool isTextForm(const std::string& kind) {
  return kind == "form_textinput" || kind == "form_passwordinput";
}

const std::string* stringOf(const Dictionary& dictionary, const char* key) {
  return Value::lookup(dictionary, key).string();
}

std::optional<std::string> optionalString(const Dictionary& dictionary, const char* key) {
  const std::string* text = stringOf(dictionary, key);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// "12" passes; an empty text, "-1" and "1.5" do not.
bool isWholeNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts of a "|"-separated list that split at "->" into exactly a token and a target.
std::vector<std::pair<std::string, std::string>> tokenParts(const Value& list) {
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string* text = list.string();
  if (!text) return parts;
  // "a->b|c|d->e->f" gives the single pair (a, b): "c" is one piece and the last part is three.
  // Both are dropped without a notice.
  for (const std::string& part : splitAt(*text, "|")) {
    const std::vector<std::string> pieces = splitAt(part, "->");
    if (pieces.size() == 2) parts.emplace_back(pieces[0], pieces[1]);
  }
  return parts;
}

// Text as an attribute value of a page: the address comes from the service.
std::string escapedForHtml(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      // Each source character is looked at once, so the ampersands of entities already added are
      // not escaped again.
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The first view in the tree, each view before its subviews, whose class is exactly a button.
host::ui::Button* findButtonInView(host::ui::View& view) {
  // A subclass of Button does not match, but its subviews are still searched. The exact match is
  // also what makes the static_cast valid.
  if (typeid(view) == typeid(host::ui::Button)) return static_cast<host::ui::Button*>(&view);
  for (const Ref<host::ui::View>& subview : view.subviews()) {
    if (host::ui::Button* button = findButtonInView(*subview)) return button;
  }
  return nullptr;
}

}  // namespace

// Unless a delegate overrides it, the answer is the item's own entry, none when it is missing or
// no string. drawButton reads the same key itself when there is no delegate.
std::optional<std::string> LMSkinnedViewDelegate::depressedImageForTabOrButton(const Dictionary& item,
                                                                               const std::string&) {
  return optionalString(item, "depressedimage");
}

std::optional<std::string> LMSkinnedViewDelegate::normalImageForTabOrButton(const Dictionary& item,
                                                                            const std::string&) {
  return optionalString(item, "image");
}

// --- set-up ---------------------------------------------------------------------------------

LMSkinnedView::LMSkinnedView(LMScreenParts& parts, Dictionary uiElement,
                             std::optional<Dictionary> skinDescription, const Rect& frame,
                             Dictionary* formModel, bool shouldCache)
    : View(frame),
      m_parts(parts),
      m_renderer(parts.theming()),
      m_uiElement(std::move(uiElement)),
      m_skinDescription(std::move(skinDescription)),
      m_formModel(formModel),
      m_shouldCache(shouldCache) {
  setBackgroundColor(host::ui::Color::clear());
  // The default must be in the model before syncFormModelToUI reads it to set the switch or fill
  // the text field.
  syncFormModelAndDefaults();
  syncFormModelToUI();
  syncDepressedButtonFromUIElement();
  syncImageActivationFromUIElement();
}

LMSkinnedView::~LMSkinnedView() {
  // The observers added while drawing capture a plain pointer to this view, and the text field and
  // web page call it as their delegate, so these ties are cut before it goes.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_textField) m_textField->setDelegate(nullptr);
  if (m_webView) m_webView->page().setDelegate(nullptr);
  m_delegate = nullptr;
}

void LMSkinnedView::updateWithUIElement(Dictionary uiElement, Dictionary* formModel, bool shouldCache) {
  m_uiElement = std::move(uiElement);
  m_formModel = formModel;
  m_shouldCache = shouldCache;
  syncFormModelAndDefaults();
  // A text field made for an earlier element is refilled from the new model here, not made a
  // second time.
  syncFormModelToUI();
  syncDepressedButtonFromUIElement();
  setNeedsDisplay();
}

const Value& LMSkinnedView::elementValue(const std::optional<std::string>& itemId) const {
  // Static because the result is a reference, which must stay valid after the call when there is
  // no id.
  static const Value none;
  return itemId ? Value::lookup(m_uiElement, *itemId) : none;
}

const host::Array* LMSkinnedView::items() const {
  // The list belongs to m_skinDescription. Null means no skin or no "items" array, and callers
  // then act as if there were no items.
  return m_skinDescription ? Value::lookup(*m_skinDescription, "items").array() : nullptr;
}

const Dictionary* LMSkinnedView::skinItemForId(const std::string& itemId, const Dictionary* skin) {
  return LMTheming::itemForId(itemId, skin);
}

// The offered size is ignored: the answer is the background item's size, or zero without such an
// item.
host::Size LMSkinnedView::sizeThatFits(host::Size) const {
  const Dictionary* background =
      skinItemForId(BACKGROUND_ID, m_skinDescription ? &*m_skinDescription : nullptr);
  return background ? LMTheming::dimensionsFromItem(*background).size() : host::Size{};
}

Rect LMSkinnedView::popoverRectForSkinItem(const std::string& itemId, int /*direction*/, float shift) const {
  const Dictionary* item = skinItemForId(itemId, m_skinDescription ? &*m_skinDescription : nullptr);
  Rect frame = LMTheming::dimensionsFromItem(item ? *item : Dictionary());
  // Only the width gives way and the origin stays: a frame 100 wide with a shift of 20 becomes 80
  // wide.
  frame.width -= shift;
  return frame;
}

void LMSkinnedView::setDepressedButton(std::optional<std::string> itemId) {
  m_currentDepressedButton = std::move(itemId);
  setNeedsDisplay();
}

void LMSkinnedView::setDisabledItem(std::optional<std::string> itemId) {
  m_disabledItem = std::move(itemId);
  setNeedsDisplay();
}

void LMSkinnedView::setEditing(bool editing) {
  m_editing = editing;
  setNeedsDisplay();
}

void LMSkinnedView::set_badgesEnabled(bool enabled) {
  m_badgesEnabled = enabled;
  setNeedsDisplay();
}

void LMSkinnedView::setHighlighted(bool highlighted) {
  m_highlighted = highlighted;
  // The state is kept even for a view that shows no highlight. For one that does, the overlay is
  // made on first use and afterwards only removed and added again.
  if (!m_shouldHighlightOnTouch) return;
  if (!highlighted) {
    if (m_highlightView) m_highlightView->removeFromSuperview();
    return;
  }
  if (!m_highlightView) {
    m_highlightView = host::ui::make<host::ui::View>(bounds());
    m_highlightView->setBackgroundColor(host::ui::Color::white());
    m_highlightView->setOpaque(false);
    m_highlightView->setAlpha(HIGHLIGHT_ALPHA);
  }
  // Set on every highlight, since the view can have been resized after the overlay was made.
  m_highlightView->setFrame(bounds());
  addSubview(m_highlightView);
}

// --- form values ----------------------------------------------------------------------------

const std::string* LMSkinnedView::formId() const {
  // An empty "formid" counts as none: modelData then answers null and setModelData drops its
  // value.
  const std::string* id = stringOf(m_uiElement, "formid");
  return id && !id->empty() ? id : nullptr;
}

Value LMSkinnedView::modelData() const {
  const std::string* id = formId();
  if (!id || !m_formModel) return Value();
  return Value::lookup(*m_formModel, *id);
}

void LMSkinnedView::setModelData(Value value) {
  const std::string* id = formId();
  if (!id || !m_formModel) return;
  (*m_formModel)[*id] = std::move(value);
}

void LMSkinnedView::syncFormModelAndDefaults() {
  // A value already in the model stays, so showing the element again does not overwrite what was
  // entered. Only a null or missing entry gets a default.
  if (!formId() || !modelData().isNull()) return;
  const std::string kind = Value::lookup(m_uiElement, "type").stringValue();
  // The element's own default comes first, whatever the form type. Failing that, a switch starts
  // at 0 and a text input empty; other types get no entry.
  if (m_uiElement.count("formdefault"))
    setModelData(Value::lookup(m_uiElement, "formdefault"));
  else if (isSwitchForm(kind))
    setModelData(0);
  else if (isTextForm(kind))
    setModelData("");
}

// Runs at construction, for each new element and at each draw, so it has to bear repetition: a
// switch is read afresh from the model, and a text field is made once and then only refilled.
void LMSkinnedView::syncFormModelToUI() {
  const std::string kind = Value::lookup(m_uiElement, "type").stringValue();
  if (isSwitchForm(kind)) {
    // Only the value 1 means on. This also replaces the item id that toggleSwitch stored, so after
    // a draw an on switch is the item whose id is "switch".
    m_currentDepressedButton =
        modelData().integerValue() == 1 ? std::optional<std::string>(SWITCH_ID) : std::nullopt;
  } else if (isTextForm(kind)) {
    if (m_textField) {
      const Value value = modelData();
      // A model value that is not a string leaves the field's text alone.
      if (const std::string* text = value.string()) m_textField->setText(*text);
      return;
    }
    const Dictionary* item = skinItemForId(TEXT_INPUT_ID, m_skinDescription ? &*m_skinDescription : nullptr);
    if (!item) return;
    if (kind == "form_passwordinput") {
      // The model is emptied along with the new field, so the two agree and an earlier password is
      // not carried over.
      setModelData("");
      setupTextFieldWithItem(*item, "", true);
    } else {
      setupTextFieldWithItem(*item, modelData().stringValue(), false);
    }
  }
}

void LMSkinnedView::syncDepressedButtonFromUIElement() {
  // Without the key the pressed button stays as it was, so a tab the user chose survives an update
  // that does not name one.
  if (m_uiElement.count("depressedbutton"))
    m_currentDepressedButton = Value::lookup(m_uiElement, "depressedbutton").stringValue();
}

void LMSkinnedView::syncImageActivationFromUIElement() {
  m_uiActivations.clear();
  m_uiDeactivations.clear();
  const LMDataStore& store = m_parts.dataStore();
  // Once token "t" is set in the store, "t->a.png@pic" makes item "pic" show "a.png". A target
  // that does not split at "@" into exactly two pieces is skipped, and of two entries for one item
  // the later wins.
  for (const auto& [token, target] : tokenParts(Value::lookup(m_uiElement, "activate"))) {
    if (!store.isImageActivationSetForToken(token)) continue;
    const std::vector<std::string> pathAndId = splitAt(target, "@");
    if (pathAndId.size() == 2) m_uiActivations[pathAndId[1]] = pathAndId[0];
  }
  for (const auto& [token, itemId] : tokenParts(Value::lookup(m_uiElement, "deactivate"))) {
    if (store.isImageActivationSetForToken(token)) m_uiDeactivations.insert(itemId);
  }
  // With its disclosure item hidden the element must not lead anywhere, so link and confirmation
  // are erased, from this view's own copy only.
  if (m_uiDeactivations.count(DISCLOSURE_ID)) {
    m_uiElement.erase("href");
    m_uiElement.erase("yesnoconfirm");
  }
}

std::map<std::string, std::string> LMSkinnedView::replacementDictForUiElement() const {
  std::map<std::string, std::string> replacements;
  const LMDataStore& store = m_parts.dataStore();
  for (const auto& [token, itemId] : tokenParts(Value::lookup(m_uiElement, "replace"))) {
    // With "t->name", item "name" shows the text stored for "t". A token without text adds no
    // entry, and drawText then uses the element's own value.
    if (const std::optional<std::string> text = store.textForToken(token)) replacements[itemId] = *text;
  }
  return replacements;
}

// --- subviews made from the skin ------------------------------------------------------------

void LMSkinnedView::updateFrameForContent() {
  const host::Array* list = items();
  if (!list) return;
  // Runs both when a cell asks for its row height and at the start of each draw, whichever comes
  // first; once a label exists, further calls change nothing.
  for (const Value& entry : *list) {
    const Dictionary* item = entry.dictionary();
    if (!item || Value::lookup(*item, "type").stringValue() != "stretchytext") continue;
    const Value& value = elementValue(optionalString(*item, "id"));
    setupStretchyTextWithItem(*item, value.string() ? *value.string() : "");
  }
}

// Needs a skin, as m_skinDescription is dereferenced unchecked; updateFrameForContent calls it
// only after finding items in one.
void LMSkinnedView::setupStretchyTextWithItem(const Dictionary& item, const std::string& text) {
  // One label per view, so a second stretchy item gets none. Without this check each draw would
  // add another label, and a view without a background item would grow again from its already
  // grown frame.
  if (m_stretchyLabel) return;
  const Rect itemFrame = LMTheming::dimensionsFromItem(item);
  const Ref<host::ui::Label> label = m_renderer.createLabelForStretchyItem(item, text, itemFrame);
  // The view grows from the background item's frame by what the label needs beyond its item.
  const Dictionary* backgroundItem = skinItemForId(BACKGROUND_ID, &*m_skinDescription);
  // With a background 60 high, an item 20 high and a label 50 high, the view becomes 60 - 20 + 50
  // = 90 high; a label lower than its item makes the view lower. Position and width are the
  // background's, or the view's own without one.
  const Rect base = backgroundItem ? LMTheming::dimensionsFromItem(*backgroundItem) : frame();
  setFrame({base.x, base.y, base.width, base.height - itemFrame.height + label->frame().height});
  m_stretchyLabel = label.get();
  addSubview(label);
}

void LMSkinnedView::setupTextFieldWithItem(const Dictionary& item, const std::string& defaultText,
                                           bool password) {
  // A new field is made on every call, so syncFormModelToUI comes here only while m_textField is
  // null.
  const Ref<host::ui::TextField> field =
      host::ui::make<host::ui::TextField>(LMTheming::dimensionsFromItem(item));
  field->setAutocapitalizes(false);
  field->setAutocorrects(false);
  if (host::contains(Value::lookup(m_uiElement, "flags").stringValue(), "emailkeyboard"))
    field->setKeyboardType(host::ui::TextField::KEYBOARD_EMAIL);
  field->setFont(host::ui::Font::systemFont(float(Value::lookup(item, "size").doubleValue())));
  if (const std::optional<host::ui::Color> colour = m_renderer.getColourFromColourItem(item))
    field->setTextColor(*colour);
  field->setReturnKeyType(host::ui::TextField::RETURN_DONE);
  field->setSecureTextEntry(password);
  field->setText(defaultText);
  field->setDelegate(this);
  // Every change is the form's value at once.
  field->addTarget(
      this,
      [this](host::ui::Control& sender, host::ui::Event*) {
        // The handler is added to this one field, so the sender is a TextField and the cast holds.
        setModelData(static_cast<host::ui::TextField&>(sender).text());
      },
      host::ui::Control::EDITING_CHANGED);
  m_textField = field.get();
  addSubview(field);
}

void LMSkinnedView::setupSpinnerWithItem(const Dictionary& item) {
  // The item is met at every draw, but only the first makes a spinner and starts it.
  if (m_spinner) return;
  m_spinner = host::ui::make<host::ui::ActivityIndicator>(host::ui::ActivityIndicator::WHITE_LARGE);
  m_spinner->setFrame(LMTheming::dimensionsFromItem(item));
  m_spinner->sizeToFit();
  addSubview(m_spinner);
  m_spinner->startAnimating();
}

void LMSkinnedView::setupWebViewWithItem(const Dictionary& item, const std::string& value) {
  // A draw must not load the page again, so only the first call makes the web view.
  if (m_webView) return;
  const std::string address = value.substr(value.find(WEB_VIDEO_MARK) + std::string(WEB_VIDEO_MARK).size());
  const Rect frame = LMTheming::dimensionsFromItem(item);
  const Ref<host::ui::WebViewHost> webView = LMSkinnedItemRenderer::createYouTubeWebViewForFrame(frame);
  // Set before the page is loaded, so that didFinishLoad reaches this view.
  webView->page().setDelegate(this);
  m_webView = webView.get();
  addSubview(webView);
  const std::string escaped = escapedForHtml(address);
  // The first snprintf only measures. The buffer has one byte more for the terminator that the
  // second writes, and resize cuts it off again. "%0.0f" prints a width of 120.0 as 120.
  const int size = std::snprintf(nullptr, 0, WEB_VIDEO_PAGE, "http://", escaped.c_str(), double(frame.width),
                                 double(frame.height));
  std::string page(size_t(size) + 1, '\0');
  std::snprintf(page.data(), page.size(), WEB_VIDEO_PAGE, "http://", escaped.c_str(), double(frame.width),
                double(frame.height));
  page.resize(size_t(size));
  m_webView->page().loadHTMLString(page);
}

bool LMSkinnedView::shouldStartLoad(host::WebView&, const std::string&, host::NavigationType) {
  return true;
}

void LMSkinnedView::didFinishLoad(host::WebView&) {
  // The player's button can be looked for only once the page is there. touchesBegan presses it on
  // the user's behalf; it is null when the page has none.
  m_youtubeButton = m_webView ? findButtonInView(*m_webView) : nullptr;
}

// A failed load changes nothing: until some load has finished, no touch is passed to a player
// button.
void LMSkinnedView::didFailLoad(host::WebView&, const host::URLError&) {}

// --- drawing --------------------------------------------------------------------------------

// The drawing of one pass over the items.
class LMSkinnedView::ItemDrawing {
 public:
  // Replacement texts are looked up once for the whole pass. View and context are held by
  // reference, so the object must not outlast the drawRect call that made it.
  ItemDrawing(LMSkinnedView& view, GraphicsContext& context)
      : m_view(view), m_context(context), m_replacements(view.replacementDictForUiElement()) {}

  void draw(const Dictionary& item, const std::string& type, const std::optional<std::string>& id,
            int index) {
    const Value& value = m_view.elementValue(id);
    // A type not named here paints nothing. "stretchytext" is one: updateFrameForContent has
    // already turned it into a label.
    if (type == "image")
      drawImage(item, id, value, index);
    else if (type == "onlinestatus")
      drawThemeImage(item,
                     m_view.m_parts.session().reachabilityStatus() != 0 ? "onlineimage" : "offlineimage");
    else if (type == "onelinetext" || type == "multilinetext")
      drawText(item, type, id, value);
    else if (type == "spinner")
      m_view.setupSpinnerWithItem(item);
    else if (type == "button" || type == "tab")
      drawButton(item, id);
    else if (type == "switch" && id && id == m_view.m_currentDepressedButton && item.count("depressedimage"))
      drawThemeImage(item, "depressedimage");
    // Comes after the tab's image so that the badge lies over it. A hidden tab never gets this far
    // and so adds nothing to the total.
    if (type == "tab" && m_badgeTotal) drawBadge(item, value);
  }

  // The tab badges' total; none when badges are off.
  std::optional<int64_t> m_badgeTotal;

 private:
  LMSkinnedView& m_view;
  GraphicsContext& m_context;
  std::map<std::string, std::string> m_replacements;

  // The theme image under the item's key, at the item frame (or filling rect).
  bool drawPath(const Dictionary& item, const std::string& path, const Rect* fill = nullptr) {
    const Ref<Image> image = m_view.m_renderer.themeImage(path);
    LMSkinnedItemRenderer::renderImageItem(m_context, item, image.get(), fill ? *fill : Rect(),
                                           fill != nullptr);
    // drawButton relies on this to fall back to the normal image when the depressed one does not
    // load.
    return image != nullptr;
  }
  void drawThemeImage(const Dictionary& item, const char* key) {
    drawPath(item, Value::lookup(item, key).stringValue());
  }
  // The item's "themesrc" when it is at least two characters long.
  void drawFallback(const Dictionary& item) {
    const std::string fallback = Value::lookup(item, "themesrc").stringValue();
    if (fallback.size() >= 2) drawPath(item, fallback);
  }

  void drawImage(const Dictionary& item, const std::optional<std::string>& id, const Value& value,
                 int index) {
    std::string reference = value.string() ? *value.string() : "";
    // An activated image takes the place of the element's value, but only when its path has at
    // least two characters.
    const auto activation = id ? m_view.m_uiActivations.find(*id) : m_view.m_uiActivations.end();
    if (activation != m_view.m_uiActivations.end() && activation->second.size() >= 2)
      reference = activation->second;
    if (reference.empty()) {
      // The background fills the whole view, which stretchy text can have made higher than the
      // background item; other images keep to their item's frame.
      const Rect bounds = m_view.bounds();
      drawPath(item, Value::lookup(item, "themesrc").stringValue(), id == BACKGROUND_ID ? &bounds : nullptr);
    } else if (host::contains(reference, THEME_IMAGE_MARK)) {
      drawPath(item, reference);
    } else if (host::contains(reference, WEB_VIDEO_MARK)) {
      m_view.setupWebViewWithItem(item, reference);
    } else if (host::contains(reference, CONTACT_IMAGE_MARK)) {
      drawContactImage(item, reference);
    } else {
      drawRemoteImage(item, reference, index);
    }
  }

  // The address book's picture of the person whose record id follows the mark, at the item frame;
  // the theme source for a person without one, or with one that does not decode. The view is
  // drawn again when the book's pictures change.
  void drawContactImage(const Dictionary& item, const std::string& reference) {
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    // Removing first leaves one observer however often the item is drawn.
    center.removeObserver(&m_view, host::AddressBook::PHOTOS_CHANGED_NOTIFICATION, nullptr);
    // The handler captures the view and not this drawing object, which is gone after the pass. The
    // view's destructor removes the observer, so the pointer does not outlive it.
    LMSkinnedView* view = &m_view;
    center.addObserver(&m_view, host::AddressBook::PHOTOS_CHANGED_NOTIFICATION, nullptr,
                       [view](const host::Notification&) { view->setNeedsDisplay(); });
    const Ref<Image> picture = contactPicture(reference);
    if (picture)
      LMSkinnedItemRenderer::renderImageItem(m_context, item, picture.get(), Rect());
    else
      drawFallback(item);
  }

  // Pictures are drawn into the screens, so the screens' image limits hold for them.
  static Ref<Image> contactPicture(const std::string& reference) {
    const size_t digits = reference.find(CONTACT_IMAGE_MARK) + std::strlen(CONTACT_IMAGE_MARK);
    // Reading stops at the first character that is no digit, so "42" and "42x" both give record
    // 42. No number at all, or one beyond the range of int, is an error and gives no picture.
    int recordId = -1;
    if (std::from_chars(reference.data() + digits, reference.data() + reference.size(), recordId).ec !=
        std::errc())
      return nullptr;
    const host::AddressBook::Photo photo = host::AddressBook::photo(recordId);
    return photo ? Image::fromData(*photo, Image::MAX_SCREEN_PIXELS) : nullptr;
  }

  void drawRemoteImage(const Dictionary& item, const std::string& url, int index) {
    LMFetchManagerLink* fetchManager = m_view.m_parts.sessionLinks().fetchManager;
    if (!fetchManager) {
      drawFallback(item);
      return;
    }
    const LMServerDataPtr cached = fetchManager->serverDataForURL(url);
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    // Listening starts before the request is queued, so a notice sent at once is not missed.
    // Removing the old observer first keeps one per address, and cached data is listened for too,
    // so that a later notice redraws the view.
    center.removeObserver(&m_view, url, fetchManager->noticeSender());
    LMSkinnedView* view = &m_view;
    center.addObserver(&m_view, url, fetchManager->noticeSender(),
                       [view](const host::Notification&) { view->fetchUpdateNotification(); });
    if (!cached) {
      // Neither a request nor the theme image follows for this value.
      if (url == NO_REMOTE_IMAGE) return;
      const auto request = std::make_shared<LMImageData>(url);
      request->set_placeInPermanentCache(m_view.m_shouldCache);
      fetchManager->queueServerData(request, REMOTE_IMAGE_PRIORITY, index);
      // Stands in until the notice for this address has the view drawn again.
      drawFallback(item);
      return;
    }
    // Cached data of another class, or bytes that do not decode, leave the place empty; the theme
    // image is not used then.
    auto* imageData = dynamic_cast<LMImageData*>(cached.get());
    const LMImageDecoding& images = m_view.m_parts.sessionLinks().imageDecoding;
    const Image* image = imageData ? LMSkinnedView::imageOf(imageData->imageDataAsUIImage(images)) : nullptr;
    if (!image) return;
    LMSkinnedItemRenderer::renderImageItem(m_context, item, image, Rect());
    // Told at every draw that shows a fetched image, not only the first, so the delegate must cope
    // with repeats.
    if (m_view.m_delegate) m_view.m_delegate->dataForRowReady(m_view);
  }

  void drawText(const Dictionary& item, const std::string& type, const std::optional<std::string>& id,
                const Value& value) {
    // A replacement wins over the element's value and also supplies text where the element has
    // none. A value that is no string, with no replacement, draws nothing.
    const auto replacement = id ? m_replacements.find(*id) : m_replacements.end();
    const std::string* text = replacement != m_replacements.end() ? &replacement->second : value.string();
    if (!text) return;
    if (type == "onelinetext")
      m_view.m_renderer.renderOneLineTextItem(m_context, item, *text, m_view.bounds());
    else
      m_view.m_renderer.renderMultiLineTextItem(m_context, item, *text, m_view.bounds());
  }

  void drawButton(const Dictionary& item, const std::optional<std::string>& id) {
    LMSkinnedViewDelegate* delegate = m_view.m_delegate;
    const std::string itemId = id.value_or("");
    const std::optional<std::string> depressed = delegate
                                                     ? delegate->depressedImageForTabOrButton(item, itemId)
                                                     : optionalString(item, "depressedimage");
    // The test of id itself matters: an item without an id would otherwise equal an empty
    // m_currentDepressedButton and look pressed while nothing is. If the depressed image does not
    // load, the normal one is drawn instead of nothing.
    if (depressed && id && id == m_view.m_currentDepressedButton && drawPath(item, *depressed)) return;
    const std::optional<std::string> normal =
        delegate ? delegate->normalImageForTabOrButton(item, itemId) : optionalString(item, "image");
    if (normal) drawPath(item, *normal);
  }

  void drawBadge(const Dictionary& item, const Value& value) {
    std::string text;
    int64_t count;
    if (const std::string* string = value.string()) {
      text = *string;
      // A string is shown as it stands but counted by its leading number: "5 new" adds 5 and "new"
      // adds 0. Digits beyond the range stop at its end.
      count = std::strtoll(string->c_str(), nullptr, 10);
    } else if (value.isNumber()) {
      count = value.integerValue();
      text = std::to_string(count);
    } else {
      // Any other kind of value, null included, gives no badge and no count; a numeric 0 does get
      // one, reading "0".
      return;
    }
    // The page's counts are the service's: their sum stops at the end of the range, never wraps.
    *m_badgeTotal = lang::Integer::addSaturating(*m_badgeTotal, count);
    m_view.m_renderer.renderBadgeForButton(m_context, item, text, m_view.bounds());
  }
};

void LMSkinnedView::drawRect(GraphicsContext& context, const Rect&) {
  // Both come before the first item: stretching can change the bounds that the background and text
  // are drawn with, and the switch must match the model.
  updateFrameForContent();
  syncFormModelToUI();
  ItemDrawing drawing(*this, context);
  // Zero, unlike none, turns badges on for this pass, so the application's number may be set to 0
  // when no tab adds to it.
  if (m_badgesEnabled) drawing.m_badgeTotal = 0;
  // While editing, no item is painted, but subviews already made stay in the view.
  if (const host::Array* list = m_editing ? nullptr : items()) {
    int index = 0;
    for (const Value& entry : *list) {
      const Dictionary* item = entry.dictionary();
      const std::string* type = item ? stringOf(*item, "type") : nullptr;
      const std::optional<std::string> id = item ? optionalString(*item, "id") : std::nullopt;
      // An item without an id cannot be hidden; testing id first also keeps it from matching an
      // empty m_disabledItem.
      const bool hidden = id && (id == m_disabledItem || m_uiDeactivations.count(*id));
      if (type && !hidden) drawing.draw(*item, *type, id, index);
      // Hidden and malformed entries are counted too, so an item keeps its index whatever happens
      // to the others.
      ++index;
    }
  }
  // The total has 64 bits and the application's number is an int, so with a 32-bit int a total of
  // 3000000000 is set as 2147483647.
  if (drawing.m_badgeTotal &&
      !m_parts.session().workaroundSettings().isYes(LMWorkaroundSettings::NO_ICON_BADGE))
    host::Application::shared().setApplicationIconBadgeNumber(
        int(std::clamp<int64_t>(*drawing.m_badgeTotal, INT_MIN, INT_MAX)));
}

void LMSkinnedView::fetchUpdateNotification() {
  // Nothing is taken from the notice: the next draw asks the fetch manager again and finds
  // whatever is cached by then.
  setNeedsDisplay();
}

// --- touches --------------------------------------------------------------------------------

void LMSkinnedView::touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) {
  const host::Array* list = items();
  for (const Ref<host::ui::Touch>& touch : touches) {
    if (!list) break;
    const host::Point location = touch->locationInView(this);
    // Items are tried in the skin's order and the first that takes a touch ends the whole call, so
    // of two overlapping buttons the earlier one wins and further touches are not looked at.
    for (const Value& entry : *list) {
      const Dictionary* item = entry.dictionary();
      if (!item) continue;
      const std::string type = Value::lookup(*item, "type").stringValue();
      const Rect frame = LMTheming::dimensionsFromItem(*item);
      if ((type == "button" || type == "tab") && frame.contains(location)) {
        pressButtonOrTab(*item, type);
        return;
      }
      // The origin moves out by one margin and the size grows by two, so the touch area gains the
      // same on all four sides.
      if (type == "switch" &&
          Rect{frame.x - SWITCH_TOUCH_MARGIN, frame.y - SWITCH_TOUCH_MARGIN,
               frame.width + 2 * SWITCH_TOUCH_MARGIN, frame.height + 2 * SWITCH_TOUCH_MARGIN}
              .contains(location)) {
        toggleSwitch(*item);
        return;
      }
      // The item's frame is not tested: once a player button is known, a touch anywhere that no
      // earlier item took goes to it.
      if (type == "multilinetext" && m_youtubeButton) {
        m_youtubeButton->sendActionsForControlEvents(host::ui::Control::TOUCH_UP_INSIDE);
        return;
      }
    }
  }
  // Reached only when no item took a touch, or there are no items.
  View::touchesBegan(touches, event);
}

void LMSkinnedView::pressButtonOrTab(const Dictionary& item, const std::string& type) {
  const std::string* id = stringOf(item, "id");
  if (!id) return;
  const std::string* url = Value::lookup(m_uiElement, *id).string();
  // A tab's value may also be its badge count, which the service sends as a number or as a string
  // of digits; such a string is no page to link to.
  if (url && !(type == "tab" && isWholeNumber(*url))) {
    postTableLink(*url, type == "tab");
    return;
  }
  // Only a tab stays pressed. The delegate is called last, so it already finds the new tab in
  // place.
  if (type == "tab") m_currentDepressedButton = *id;
  setNeedsDisplay();
  if (m_delegate) m_delegate->skinnedViewButtonPressedWithId(*this, *id, type, optionalString(item, "href"));
}

void LMSkinnedView::toggleSwitch(const Dictionary& item) {
  // On or off is judged by the pressed id, not by the model. Both are changed together, because
  // the next draw sets the id from the model again and would undo a change made to the id alone.
  if (m_currentDepressedButton && !m_currentDepressedButton->empty()) {
    m_currentDepressedButton.reset();
    setModelData(0);
  } else {
    m_currentDepressedButton = Value::lookup(item, "id").stringValue();
    setModelData(1);
  }
  setNeedsDisplay();
}

void LMSkinnedView::postTableLink(const std::string& url, bool isTab) {
  Dictionary info{{"url", url}, {"rect", host::toString(bounds())}, {"view", Value::object(this)}};
  // The key is present only for tabs, so a receiver can tell by its absence that a button was
  // pressed.
  if (isTab) info["nostackpush"] = 1;
  host::NotificationCenter::defaultCenter().post(TABLE_LINK_NOTIFICATION, this, std::move(info));
}

// --- text editing ---------------------------------------------------------------------------

Dictionary LMSkinnedView::keyboardNoticeInfo() const {
  // Without an index path a default one is used, so both keys are present either way.
  const host::ui::IndexPath path = m_tableIndexPath.value_or(host::ui::IndexPath{});
  return {{"row", path.row}, {"section", path.section}};
}

void LMSkinnedView::didBeginEditing(host::ui::TextField&) {
  // Kept alive while the keyboard is up, whatever its owner does meanwhile.
  retain();
  host::NotificationCenter::defaultCenter().post(KEYBOARD_WILL_APPEAR_NOTIFICATION, this,
                                                 keyboardNoticeInfo());
}

void LMSkinnedView::didEndEditing(host::ui::TextField& field) {
  host::NotificationCenter::defaultCenter().post(KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, this,
                                                 keyboardNoticeInfo());
  // The change handler has stored each edit already; this makes the final text the form's value
  // even when it was altered without such an event.
  setModelData(field.text());
  // Let go once the field's own call has returned.
  autorelease();
  release();
}

bool LMSkinnedView::shouldReturn(host::ui::TextField& field) {
  // Giving up the keyboard ends the editing, and didEndEditing then stores the text.
  field.resignFirstResponder();
  return true;
}

// --- remote images --------------------------------------------------------------------------

const Image* LMSkinnedView::imageOf(const Value& value) {
  // Gets back the image that the decoder below wrapped. The result is a plain pointer that holds
  // no reference of its own.
  return value.object<Image>();
}

void LMSkinnedView::installImageDecoder(LMImageDecoding& images) {
  // drawRemoteImage reads decoded values through imageOf, so what this function returns has to
  // hold an Image.
  images.install([](const host::Data& bytes) {
    const Ref<Image> image = Image::fromData(bytes, Image::MAX_SCREEN_PIXELS);
    // A null value stands for bytes that give no image, and drawRemoteImage then draws nothing.
    if (!image) return Value();
    // The shared pointer holds the image's reference until the last copy of the value goes.
    return Value(host::ObjectRef(std::shared_ptr<Image>(image.get(), [image](Image*) {})));
  });
}
