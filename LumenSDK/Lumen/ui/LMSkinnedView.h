#ifndef LMSKINNEDVIEW_H
#define LMSKINNEDVIEW_H

#include "LMScreenParts.h"
#include "LMSkinnedItemRenderer.h"

#include <host/Value.h>
#include <host/WebView.h>
#include <host/ui/ActivityIndicator.h>
#include <host/ui/Button.h>
#include <host/ui/Image.h>
#include <host/ui/Label.h>
#include <host/ui/TableView.h>
#include <host/ui/TextField.h>
#include <host/ui/View.h>
#include <host/ui/WebViewHost.h>

#include <map>
#include <optional>
#include <set>
#include <string>

class LMImageDecoding;
class LMSkinnedView;

// Told of the presses on a skinned view's buttons and tabs, and asked for their images.
class LMSkinnedViewDelegate {
 public:
  virtual ~LMSkinnedViewDelegate() = default;
  // itemType is "button" or "tab"; themeUrl is the item's "href".
  virtual void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                              const std::string& itemType,
                                              const std::optional<std::string>& themeUrl) = 0;
  // A remote image of the view has arrived. Only page controllers listen.
  virtual void dataForRowReady(LMSkinnedView& /*view*/) {}
  // The theme image paths a tab or button draws with, none for no image; by default the item's own
  // "depressedimage" and "image".
  virtual std::optional<std::string> depressedImageForTabOrButton(const host::Dictionary& item,
                                                                  const std::string& itemId);
  virtual std::optional<std::string> normalImageForTabOrButton(const host::Dictionary& item,
                                                               const std::string& itemId);
};

// One element (a dictionary of values, usually a row of a server page) drawn through one skin
// description of the theme: the skin's "items" say where and how (images, text, buttons, tabs,
// switches, a text input, a spinner, stretchy text), the element says what, by item id. Presses on
// buttons and tabs become "tablelink" notifications (for a page URL) or delegate calls (a tab whose
// value is its badge count, a number or a string of digits, is no page URL); switches and the text
// input keep their values in the page's form model under the element's "formid".
//
// Theme images are read at every draw; a remote image goes through the fetch manager (one fetch at
// priority 400 plus the item's index) and the view redraws when the fetch manager announces it.
// Nothing missing is an error: a skin, item or image that is not there leaves that item undrawn.
class LMSkinnedView : public host::ui::View,
                      public host::ui::TextFieldDelegate,
                      public host::WebViewDelegate {
 public:
  // Notifications, posted with the view as sender.
  static constexpr const char* TABLE_LINK_NOTIFICATION = "tablelink";
  static constexpr const char* KEYBOARD_WILL_APPEAR_NOTIFICATION = "LM_KeyboardWillAppear";
  static constexpr const char* KEYBOARD_WILL_DISAPPEAR_NOTIFICATION = "LM_KeyboardWillDisappear";
  // Remote images are fetched at this priority plus the item's index.
  static constexpr int REMOTE_IMAGE_PRIORITY = 400;
  // A switch answers touches this far around its frame.
  static constexpr float SWITCH_TOUCH_MARGIN = 12;
  static constexpr float HIGHLIGHT_ALPHA = 0.4f;

  // formModel (the page's form values) is not owned and may be null; the client's parts must
  // outlive the view.
  LMSkinnedView(LMScreenParts& parts, host::Dictionary uiElement,
                std::optional<host::Dictionary> skinDescription, const host::Rect& frame,
                host::Dictionary* formModel, bool shouldCache);
  ~LMSkinnedView() override;

  // A new element of the same kind: form values and the depressed button follow it; the
  // activations, stretchy label, spinner and video stay as first made.
  void updateWithUIElement(host::Dictionary uiElement, host::Dictionary* formModel, bool shouldCache);
  // Sets up the stretchy text's label (once), which makes the view as tall as the text needs.
  void updateFrameForContent();
  // The size of the "background" item; zero without one.
  host::Size sizeThatFits(host::Size size) const override;
  // The item's frame, shift points narrower.
  host::Rect popoverRectForSkinItem(const std::string& itemId, int direction, float shift) const;
  // The form model's value for the element's "formid"; null without one.
  host::Value modelData() const;
  void setModelData(host::Value value);
  static const host::Dictionary* skinItemForId(const std::string& itemId, const host::Dictionary* skin);

  // Makes the fetched images of the service decode to the toolkit's images (the client's start-up
  // does this once, in its links' image decoding).
  static void installImageDecoder(LMImageDecoding& images);
  // The decoded image a server image holds; null when it holds none.
  static const host::ui::Image* imageOf(const host::Value& image);

  const host::Dictionary& uiElement() const { return m_uiElement; }
  const std::optional<host::Dictionary>& skinDescription() const { return m_skinDescription; }
  LMSkinnedViewDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LMSkinnedViewDelegate* delegate) { m_delegate = delegate; }
  const std::optional<std::string>& depressedButton() const { return m_currentDepressedButton; }
  void setDepressedButton(std::optional<std::string> itemId);
  const std::optional<std::string>& disabledItem() const { return m_disabledItem; }
  void setDisabledItem(std::optional<std::string> itemId);
  const std::optional<host::ui::IndexPath>& tableIndexPath() const { return m_tableIndexPath; }
  void setTableIndexPath(std::optional<host::ui::IndexPath> path) { m_tableIndexPath = path; }
  bool isHighlighted() const { return m_highlighted; }
  // Shows a white overlay while set, when the view highlights on touch.
  void setHighlighted(bool highlighted);
  bool isEditing() const { return m_editing; }
  // While set nothing is drawn.
  void setEditing(bool editing);
  bool badgesEnabled() const { return m_badgesEnabled; }
  // Tabs draw badges, and their total becomes the application's icon badge.
  void set_badgesEnabled(bool enabled);
  bool shouldCache() const { return m_shouldCache; }
  bool shouldHighlightOnTouch() const { return m_shouldHighlightOnTouch; }
  void set_shouldHighlightOnTouch(bool highlights) { m_shouldHighlightOnTouch = highlights; }
  const std::map<std::string, std::string>& uiActivations() const { return m_uiActivations; }
  const std::set<std::string>& uiDeactivations() const { return m_uiDeactivations; }

  // Subviews made from the skin; null until made.
  host::ui::TextField* textField() const { return m_textField; }
  host::ui::Label* stretchyLabel() const { return m_stretchyLabel; }
  host::ui::ActivityIndicator* spinner() const { return m_spinner.get(); }
  host::ui::WebViewHost* webView() const { return m_webView; }
  host::ui::Button* youtubeButton() const { return m_youtubeButton.get(); }

  void drawRect(host::ui::GraphicsContext& context, const host::Rect& rect) override;
  void touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) override;

  // The text field's editing: every change is allowed and becomes the form value at once.
  void didBeginEditing(host::ui::TextField& field) override;
  void didEndEditing(host::ui::TextField& field) override;
  bool shouldReturn(host::ui::TextField& field) override;

  // The embedded video's page.
  bool shouldStartLoad(host::WebView& view, const std::string& url, host::NavigationType type) override;
  void didFinishLoad(host::WebView& view) override;
  void didFailLoad(host::WebView& view, const host::URLError& error) override;

 private:
  LMScreenParts& m_parts;
  const LMSkinnedItemRenderer m_renderer;  // with the theme, held for every draw
  host::Dictionary m_uiElement;
  std::optional<host::Dictionary> m_skinDescription;
  host::ui::TextField* m_textField = nullptr;  // owned as a subview
  host::ui::Label* m_stretchyLabel = nullptr;  // owned as a subview
  host::ui::Ref<host::ui::View> m_highlightView;
  host::ui::Ref<host::ui::ActivityIndicator> m_spinner;
  host::ui::WebViewHost* m_webView = nullptr;  // owned as a subview
  host::ui::Ref<host::ui::Button> m_youtubeButton;
  std::map<std::string, std::string> m_uiActivations;  // item id -> image path
  std::set<std::string> m_uiDeactivations;
  LMSkinnedViewDelegate* m_delegate = nullptr;
  std::optional<std::string> m_currentDepressedButton;
  std::optional<std::string> m_disabledItem;
  std::optional<host::ui::IndexPath> m_tableIndexPath;
  host::Dictionary* m_formModel;
  bool m_highlighted = false;
  bool m_editing = false;
  bool m_badgesEnabled = false;
  bool m_shouldCache;
  bool m_shouldHighlightOnTouch = false;

  class ItemDrawing;

  const host::Array* items() const;
  // The element's value for the item; null for an item without id.
  const host::Value& elementValue(const std::optional<std::string>& itemId) const;
  const std::string* formId() const;
  void syncFormModelAndDefaults();
  void syncFormModelToUI();
  void syncDepressedButtonFromUIElement();
  void syncImageActivationFromUIElement();
  std::map<std::string, std::string> replacementDictForUiElement() const;

  void setupStretchyTextWithItem(const host::Dictionary& item, const std::string& text);
  void setupTextFieldWithItem(const host::Dictionary& item, const std::string& defaultText, bool password);
  void setupSpinnerWithItem(const host::Dictionary& item);
  void setupWebViewWithItem(const host::Dictionary& item, const std::string& value);
  void fetchUpdateNotification();

  void pressButtonOrTab(const host::Dictionary& item, const std::string& type);
  void toggleSwitch(const host::Dictionary& item);
  void postTableLink(const std::string& url, bool isTab);
  host::Dictionary keyboardNoticeInfo() const;
};

#endif
