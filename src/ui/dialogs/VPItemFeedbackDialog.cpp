#include "ui/dialogs/VPItemFeedbackDialog.h"

#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/dialogs/ServiceLink.h"

#include "library/item/ContentItem.h"
#include "net/ShareInformation.h"

#include <Poco/Exception.h>

#include <wx/log.h>

#include <cmath>
#include <exception>
#include <memory>

VPItemFeedbackDialog::VPItemFeedbackDialog(wxWindow* parent)
    : ItemFeedbackDialog(parent, wxID_ANY, _("Rate and Share"), wxDefaultPosition, wxDefaultSize,
                         wxDEFAULT_DIALOG_STYLE),
      m_starEmpty(GetBitmapFromResource("StarEmptyLarge", 0)), m_starFull(GetBitmapFromResource("StarFullLarge", 0)),
      m_stars{{m_star1, m_star2, m_star3, m_star4, m_star5}} {
    // The button itself: Enter in a text field presses only the button
    // that GTK holds as the default, not the window's default item.
    m_stdButtonsOK->SetDefault();
    m_stdButtonsOK->SetLabel(_("Share"));
    m_coverBitmap->SetBitmap(GetBitmapFromResource("social_share", 0));
    for (wxStaticBitmap* star : m_stars) {
        star->SetCursor(wxCursor(wxCURSOR_HAND));
    }
    ShowRating(0);
    SetAutoFeedback(false);
}

void VPItemFeedbackDialog::SetAutoFeedback(bool automatic) {
    m_askAgainCheckBox->Show(automatic);
    Layout();
    Fit();
}

void VPItemFeedbackDialog::SetContentItem(YEX::ContentItem* item) {
    m_item = item;
    if (item != nullptr) {
        // Shown in whole stars, rounded up: 3.2 shows four.
        const double rating = item->getUserRating();
        int stars = 0;
        if (std::isfinite(rating) && rating > 0) {
            stars = rating >= STAR_COUNT ? STAR_COUNT : static_cast<int>(std::ceil(rating));
        }
        ShowRating(stars);
        m_titleText->SetLabelText(wxStrFromStd(item->getTitle()));
    }
    Layout();
    Fit();
}

void VPItemFeedbackDialog::ShowRating(int count) {
    m_shown = count < 0 ? 0 : count > STAR_COUNT ? STAR_COUNT : count;
    for (int k = 1; k <= STAR_COUNT; ++k) {
        m_stars[static_cast<size_t>(k - 1)]->SetBitmap(GetStarImage(m_shown >= k));
    }
}

void VPItemFeedbackDialog::RatingLeftDown(wxMouseEvent& event) {
    for (int k = 1; k <= STAR_COUNT; ++k) {
        if (event.GetEventObject() == m_stars[static_cast<size_t>(k - 1)]) {
            ShowRating(k);
            // Kept even when the dialog is cancelled afterwards.
            if (m_item != nullptr) {
                m_item->setUserRating(static_cast<double>(k));
            }
            return;
        }
    }
}

void VPItemFeedbackDialog::OnOKButtonClick(wxCommandEvent& event) {
    if (m_item == nullptr) {
        event.Skip();
        return;
    }
    std::unique_ptr<YEX::ShareInformation> share;
    try {
        share.reset(m_item->getShareInformation());
    } catch (const Poco::Exception& e) {
        // The user may try again or cancel.
        wxLogError("%s", wxStrFromStd(e.displayText()));
        return;
    } catch (const std::exception& e) {
        wxLogError("%s", wxStrFromStd(e.what()));
        return;
    }
    if (share) {
        ServiceLink::Open(wxStrFromStd(share->postURL));
    } else {
        wxLogError("%s", _("Could not retrieve share information"));
    }
    event.Skip();
}

void VPItemFeedbackDialog::OnDialogClose(wxCloseEvent& event) {
    // Only the close box reads the tick; Share and Cancel leave it.
    if (m_item != nullptr && m_askAgainCheckBox->IsShown() && m_askAgainCheckBox->GetValue()) {
        m_item->setUserFeedbackIgnore(true);
    }
    event.Skip();
}
