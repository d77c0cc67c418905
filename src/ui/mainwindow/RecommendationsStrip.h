// The strip of titles that the service recommends, below the item list:
// one column per title of the recommendations' first category, with its
// cover (a placeholder until the web cache delivers it), its title cut to
// 22 characters and its price. A click on a cover or a title opens the
// title's page in the browser (web addresses only).
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace YEX {
class ContentManager;
class ShopItemCategory;
class WebCache;
struct WebCacheData;
} // namespace YEX

class wxStaticBitmap;
class wxStaticText;

class RecommendationsStrip : public wxEvtHandler {
public:
    static constexpr int FIRST_ID = 1000;
    static constexpr size_t TITLE_LENGTH = 22;

    // `panel` is shown and hidden as a whole; the columns go into `area`.
    // The covers are fitted to iconSize logical pixels.
    RecommendationsStrip(wxPanel* panel, wxPanel* area, YEX::ContentManager& manager, int iconSize);
    ~RecommendationsStrip() override;
    RecommendationsStrip(const RecommendationsStrip&) = delete;
    RecommendationsStrip& operator=(const RecommendationsStrip&) = delete;

    // Rebuilds the columns from the engine's recommendations, or hides the
    // panel when there are none; true when it shows.
    bool Update();
    // Hides the panel until the next Update that finds recommendations.
    void Close();
    // Opens the page of the title of that column; false when the list has
    // no such title (any more) or its page is no web address.
    bool OpenTitle(size_t index) const;

    // The title as a column shows it: longer than TITLE_LENGTH characters,
    // the first ones without trailing blanks and "...".
    static wxString ShortTitle(const wxString& title);

    size_t GetColumnCount() const { return m_covers.size(); }
    wxStaticBitmap* GetCover(size_t index) const { return m_covers.at(index); }
    wxStaticText* GetTitle(size_t index) const { return m_titles.at(index); }
    wxStaticText* GetPrice(size_t index) const { return m_prices.at(index); }
    // The cover URL that the column asked the web cache for.
    const std::string& GetCoverURL(size_t index) const { return m_coverURLs.at(index); }

private:
    const YEX::ShopItemCategory* firstCategory() const;
    void OnClicked(wxMouseEvent& event);
    // The cache's worker thread: hands a copy over to the window's thread.
    void WebDataAvailable(const void* sender, const YEX::WebCacheData& data);
    void CoverArrived(size_t index, const std::string& url, const std::vector<unsigned char>& data);

    wxPanel* m_panel;
    wxPanel* m_area;
    YEX::ContentManager& m_manager;
    YEX::WebCache* m_webCache;
    int m_iconSize;
    std::vector<wxStaticBitmap*> m_covers;
    std::vector<wxStaticText*> m_titles;
    std::vector<wxStaticText*> m_prices;
    std::vector<std::string> m_coverURLs;
};
