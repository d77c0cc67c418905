#include "ui/common/VPArtProvider.h"

#include "ui/common/ResourceImages.h"

#include <cstring>

namespace {

struct ArtImage {
    const char* id;
    const char* resource;
};

const ArtImage ART_IMAGES[] = {
    {"wxART_PDFVIEW_ZOOM_IN", "tb_zoomin"},
    {"wxART_PDFVIEW_ZOOM_OUT", "tb_zoomout"},
    {"wxART_PDFVIEW_PAGE_FIT", "tb_page_fit"},
    {"wxART_PDFVIEW_PAGE_WIDTH", "tb_page_width"},
    {"wxART_PDFVIEW_SINGLE_PAGE", "tb_page_single"},
    {"wxART_PDFVIEW_TWO_PAGES", "tb_page_dual"},
    {"wxART_PDFVIEW_TWO_PAGES_COVER", "tb_page_dual_cover"},
    {"wxART_PRINT", "tb_print"},
    {"wxART_GO_UP", "tb_up"},
    {"wxART_GO_DOWN", "tb_down"},
    {"wxART_GO_BACK", "tb_left"},
    {"wxART_GO_FORWARD", "tb_right"},
    {"wxART_HELP_SIDE_PANEL", "tb_toc"},
};

} // namespace

VPArtProvider::~VPArtProvider() = default;

wxString VPArtProvider::ResourceNameFor(const wxArtID& id, const wxArtClient& client) {
    if (client != "wxART_TOOLBAR_C") {
        return wxString();
    }
    for (const ArtImage& image : ART_IMAGES) {
        if (id == image.id) {
            return image.resource;
        }
    }
    return wxString();
}

wxBitmap VPArtProvider::CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize&) {
    const wxString resource = ResourceNameFor(id, client);
    if (resource.empty()) {
        return wxNullBitmap;
    }
    return GetBitmapFromResource(resource, 0);
}
