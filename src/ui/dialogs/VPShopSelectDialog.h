// Lists the shops that the account can visit, each with its logo, its name
// as a link to the shop's entry page and its description. A click on a
// name opens the page in the browser (web addresses only); the dialog stays
// open until the user closes it.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

namespace YEX {
class ShopList;
}

class VPShopSelectDialog : public ShopSelectDialog {
public:
    explicit VPShopSelectDialog(wxWindow* parent);

    // Fills the grid, two rows per shop in the list's order; called once,
    // before ShowModal.
    void SetShopList(const YEX::ShopList& shops);
};
