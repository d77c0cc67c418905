#include "ui/dialogs/AccountDialogs.h"

#include "ui/common/StringHelpers.h"
#include "ui/dialogs/ServiceLink.h"
#include "ui/dialogs/VPBlogDialog.h"
#include "ui/dialogs/VPItemFeedbackDialog.h"
#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/dialogs/VPShopSelectDialog.h"
#include "ui/dialogs/VPSignInDialog.h"
#include "ui/dialogs/VPSupportRequestDialog.h"
#include "ui/dialogs/VPWebDialog.h"

#include "library/BlogPostList.h"
#include "library/shop/ShopList.h"

bool ShowSignInDialog(wxWindow* parent, YEX::ContentManager& manager) {
    VPSignInDialog dialog(parent, manager);
    return dialog.ShowModal() == wxID_OK;
}

bool ShowRedeemCodeDialog(wxWindow* parent, YEX::ContentManager& manager, const wxString& code,
                          const wxString& projectId, bool digitalCopy, bool* signedIn) {
    VPRedeemCodeDialog dialog(parent, manager);
    dialog.SetCode(code);
    dialog.SetProjectID(projectId);
    dialog.SetDigitalCopy(digitalCopy);
    const int result = dialog.ShowModal();
    if (signedIn != nullptr) {
        *signedIn = result == wxID_RETRY;
    }
    return result == wxID_OK;
}

bool ShowServiceDialog(wxWindow* parent, YEX::ContentManager& manager, const std::string& dialogId,
                       bool allowSignIn) {
    VPWebDialog dialog(parent, manager);
    dialog.SetAllowSignin(allowSignIn);
    dialog.loadDialog(dialogId);
    const int result = dialog.ShowModal();
    return result == wxID_OK || result == wxID_RETRY;
}

bool ShowShops(wxWindow* parent, YEX::ContentManager& manager) {
    const YEX::ShopList shops(manager, true);
    if (shops.shops().size() == 1) {
        return ServiceLink::Open(wxStrFromStd(shops.shops().front().url()));
    }
    if (shops.shops().empty()) {
        return false;
    }
    VPShopSelectDialog dialog(parent);
    dialog.SetShopList(shops);
    dialog.ShowModal();
    return true;
}

bool ShowNewsDialog(wxWindow* parent, const YEX::BlogPostList& posts) {
    if (posts.empty()) {
        return false;
    }
    VPBlogDialog dialog(parent);
    dialog.SetPostList(&posts);
    dialog.ShowModal();
    return true;
}

bool ShowItemFeedback(wxWindow* parent, YEX::ContentItem* item, bool automatic) {
    VPItemFeedbackDialog dialog(parent);
    dialog.SetAutoFeedback(automatic);
    dialog.SetContentItem(item);
    return dialog.ShowModal() == wxID_OK;
}

bool ShowSupportRequestDialog(wxWindow* parent, YEX::ContentManager& manager, const wxString& text, bool crashReport) {
    VPSupportRequestDialog dialog(parent, manager);
    dialog.m_crashReport = crashReport;
    if (!text.empty()) {
        dialog.SetMessageText(text);
    }
    return dialog.ShowModal() == wxID_OK;
}
