// "Rate and Share" for one library title: five stars show the user's
// rating and set it with a click (stored at once in the title's user
// values, which the engine synchronises with the account), and Share asks
// the service for the title's share page and opens it in the browser (web
// addresses only). Opened on its own after playback, it also offers not to
// ask again for the title.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include <wx/bitmap.h>

#include <array>

namespace YEX {
class ContentItem;
}

class VPItemFeedbackDialog : public ItemFeedbackDialog {
public:
    static constexpr int STAR_COUNT = 5;

    explicit VPItemFeedbackDialog(wxWindow* parent);

    // Shows "Do not ask me again" when the dialog comes on its own.
    void SetAutoFeedback(bool automatic);
    // The title to rate (not owned; must outlive the dialog): its rating,
    // rounded up to whole stars, and its title.
    void SetContentItem(YEX::ContentItem* item);
    // Star k of 1 to 5 is full when count is at least k.
    void ShowRating(int count);
    const wxBitmap& GetStarImage(bool full) const { return full ? m_starFull : m_starEmpty; }

    // The number of full stars shown.
    int GetShownRating() const { return m_shown; }
    wxStaticBitmap* GetStar(int index) const { return m_stars.at(static_cast<size_t>(index)); }

protected:
    void OnDialogClose(wxCloseEvent& event) override;
    void RatingLeftDown(wxMouseEvent& event) override;
    void OnOKButtonClick(wxCommandEvent& event) override;

private:
    YEX::ContentItem* m_item = nullptr;
    wxBitmap m_starEmpty;
    wxBitmap m_starFull;
    std::array<wxStaticBitmap*, STAR_COUNT> m_stars;
    int m_shown = 0;
};
