#include "ui/dialogs/VPShopSelectDialog.h"

#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/dialogs/ServiceLink.h"

#include "library/shop/ShopList.h"

#include <wx/gbsizer.h>
#include <wx/hyperlink.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

VPShopSelectDialog::VPShopSelectDialog(wxWindow* parent)
    : ShopSelectDialog(parent, wxID_ANY, _("Shop"), wxDefaultPosition, wxSize(-1, -1), wxDEFAULT_DIALOG_STYLE) {}

void VPShopSelectDialog::SetShopList(const YEX::ShopList& shops) {
    const int logoSize = ConvertDialogToPixels(wxSize(0, 20)).y;
    int row = 0;
    for (const YEX::ShopInformation& shop : shops.shops()) {
        wxBitmap logo;
        const std::vector<unsigned char>& icon = shop.iconData();
        if (!icon.empty()) {
            logo = wxGetBitmapFromMemory(icon.data(), static_cast<int>(icon.size()), logoSize, GetContentScaleFactor());
        }
        m_shopGridSizer->Add(new wxStaticBitmap(m_panel, wxID_ANY, logo), wxGBPosition(row, 0), wxGBSpan(2, 1),
                             wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        // The service's texts are shown as they are: an "&" in them is no
        // mnemonic.
        wxHyperlinkCtrl* link = new wxHyperlinkCtrl(m_panel, wxID_ANY,
                                                    wxControl::EscapeMnemonics(wxStrFromStd(shop.getDisplayName())),
                                                    wxStrFromStd(shop.url()), wxDefaultPosition, wxDefaultSize,
                                                    wxHL_DEFAULT_STYLE);
        // The service's address goes to the browser only as a web address.
        link->Bind(wxEVT_HYPERLINK, [](wxHyperlinkEvent& event) { ServiceLink::Open(event.GetURL()); });
        m_shopGridSizer->Add(link, wxGBPosition(row, 1), wxGBSpan(1, 1), wxLEFT, 5);
        wxStaticText* description =
            new wxStaticText(m_panel, wxID_ANY, wxControl::EscapeMnemonics(wxStrFromStd(shop.description)));
        m_shopGridSizer->Add(description, wxGBPosition(row + 1, 1), wxGBSpan(1, 1), wxLEFT, 5);
        row += 2;
    }
    if (row > 0) {
        m_shopGridSizer->AddGrowableCol(1);
    }
    Fit();
    const wxSize client = GetClientSize();
    if (client.x < 320) {
        SetClientSize(wxSize(320, client.y));
    }
    Centre(wxBOTH);
}
