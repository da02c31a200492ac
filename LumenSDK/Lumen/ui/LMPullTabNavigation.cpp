// The overlay's page navigation: pages pushed and popped inside the strip, the tab's page, the
// navigation description, fetch completions and the link actions.
#include "LMPullTabViewController.h"

#include "LMImagePickerUnderlay.h"
#include "LMRedirectViewController.h"
#include "LMSMSViewController.h"

void LMPullTabViewController::initWithDefaultTabIdAndUrlStringLoginRequired(const std::string&,
                                                                            const std::optional<std::string>&,
                                                                            bool) {}

void LMPullTabViewController::genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) {}

void LMPullTabViewController::genericTableViewControllerLoadedPage(LMGenericTableViewController&) {}

void LMPullTabViewController::displayIncomingPushNotice(const std::string&, const std::string&,
                                                        const std::string&) {}

void LMPullTabViewController::loadUiDescription() {}

void LMPullTabViewController::activateGlobalNavUiAsGuestWithTabIdAndUrlString(
    bool, const std::string&, const std::optional<std::string>&) {}

void LMPullTabViewController::activateGlobalNavUiAsGuestWithTabId(bool, const std::string&) {}

void LMPullTabViewController::activateBasicNavUiWithTab(bool) {}

void LMPullTabViewController::pushViewWithNoStackPush(LMUIDescriptionPtr, const std::optional<std::string>&,
                                                      int, bool) {}

void LMPullTabViewController::popViewWithAnimation(int) {}

void LMPullTabViewController::initiateImagePickerWithType(unsigned, const std::string&, const host::Rect&,
                                                          host::ui::View*) {}

void LMPullTabViewController::initiateFacebookLogin() {}

void LMPullTabViewController::initiateFacebookLogout() {}

void LMPullTabViewController::initiateFacebookPublish(const host::Dictionary&) {}

void LMPullTabViewController::initiateTwitterLogin() {}

void LMPullTabViewController::initiateTwitterLogout(const std::string&) {}

void LMPullTabViewController::initiateTwitterProcessPin(const std::optional<std::string>&) {}

void LMPullTabViewController::initiateSendSMSMessage(const std::optional<std::string>&,
                                                     const std::vector<std::string>&) {}

void LMPullTabViewController::initiateAffiliateRedirect(const std::string&) {}

LMUIDescriptionPtr LMPullTabViewController::currentDisplayedUiDescription() {
  return nullptr;
}

void LMPullTabViewController::clearTopTableSelection() {}

void LMPullTabViewController::blockUserInput(bool) {}

void LMPullTabViewController::displayDialogWithUiDescription(LMUIDescriptionPtr, LMModalViewDelegate*) {}

std::optional<std::string> LMPullTabViewController::tabUrlStringForTabId(const std::string&) {
  return std::nullopt;
}

void LMPullTabViewController::genericTableViewControllerGotBackNav() {}

void LMPullTabViewController::prefetchUrlLoaded() {}

void LMPullTabViewController::noPrefetchUrlsToLoad() {}

void LMPullTabViewController::listItemSelectedNotification(const host::Notification&) {}

void LMPullTabViewController::fetchUpdateNotification(const host::Notification&) {}

void LMPullTabViewController::animationDidStop(const std::string&, bool, void*) {}

host::Point LMPullTabViewController::getCurrentRowOffset() const {
  return {0, 0};
}

void LMPullTabViewController::setBackButtonDisabled(bool, bool) {}

bool LMPullTabViewController::isBackButtonDisabled() const {
  return false;
}

void LMPullTabViewController::doOpenUrlOnTab(const std::string&) {}

void LMPullTabViewController::doDoOpenUrlOnTab(const std::string&) {}

void LMPullTabViewController::userSignedInChange() {}

void LMPullTabViewController::closeImagePicker() {}

void LMPullTabViewController::doInitiateImagePicker(unsigned) {}

void LMPullTabViewController::doDoInitiateImagePicker(unsigned) {}

void LMPullTabViewController::doImagePickerWithImage(host::ui::Image&) {}

void LMPullTabViewController::clearUnderlayTimerMethod() {}

void LMPullTabViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    host::ui::ImagePickerController&, const host::ui::ImagePickerInfo&) {}

void LMPullTabViewController::imagePickerControllerDidCancel(host::ui::ImagePickerController&) {}

bool LMPullTabViewController::popoverControllerShouldDismissPopover(host::ui::PopoverController&) {
  return true;
}

void LMPullTabViewController::popoverControllerDidDismissPopover(host::ui::PopoverController&) {}

void LMPullTabViewController::affiliateRedirectComplete() {}

void LMPullTabViewController::SMSCompletedWithResult(int) {}

void LMPullTabViewController::twitterSessionRequiredPageRefresh() {}

void LMPullTabViewController::twitterSessionRequiredPageRefreshWithUrl(const std::string&) {}

void LMPullTabViewController::twitterUserLogin(const std::string&) {}

void LMPullTabViewController::facebookSessionRequiredPageRefresh() {}

void LMPullTabViewController::facebookSessionRequiredPageRefreshWithUrl(const std::string&) {}

void LMPullTabViewController::facebookUserLogin(const std::string&) {}
