// Stock art for toolkit controls that ask for it (the PDF reader's tool
// bar): the application's own tool-bar images, for the tool-bar client
// only; everything else falls through to the toolkit's providers.
#pragma once

#include <wx/artprov.h>

class VPArtProvider : public wxArtProvider {
public:
    ~VPArtProvider() override;

    // The resource image of an art id of the tool-bar client; "" when the
    // id or the client is not served.
    static wxString ResourceNameFor(const wxArtID& id, const wxArtClient& client);

protected:
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize& size) override;
};
