// The reader's "Go To" dialog: the book's chapters and, with the built-in
// viewer, its bookmarks, which can be removed here.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include "library/item/BookmarkList.h"

namespace YEX {
class ContentItem;
}

class VPReaderNavigateDialog : public ReaderNavigateDialog {
public:
    explicit VPReaderNavigateDialog(wxWindow* parent);
    // The geometry is saved while the dialog is still whole: one on the
    // stack is destroyed without Destroy, which would send the event from
    // the base's destructor.
    ~VPReaderNavigateDialog() override { SendDestroyEvent(); }

    // Fills both lists; once, before ShowModal. A stored bookmark list that
    // cannot be read shows no bookmarks (and is logged).
    void SetContentItem(YEX::ContentItem* item);
    // Stores the bookmark list when a bookmark was removed, whichever
    // button ended the dialog.
    int ShowModal() override;
    // Saves the geometry before the dialog leaves the screen.
    void EndModal(int returnCode) override;

    // The chosen chapter while the chapter page is shown; -1 otherwise.
    int GetSelectedChapter() const;
    // The chosen bookmark's data while the bookmark page is shown; "" otherwise.
    wxString GetBookmarkData() const;

    wxListBox* GetChapterList() const { return m_chapterListBox; }
    wxListBox* GetBookmarkList() const { return m_bookmarkListBox; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxButton* GetRemoveButton() const { return m_removeBookmarkBtn; }

protected:
    void ChapterListBoxDClick(wxCommandEvent& event) override;
    void BookmarkListBoxClick(wxCommandEvent& event) override;
    void BookmarkListBoxDClick(wxCommandEvent& event) override;
    void RemoveBookmarkBtnClick(wxCommandEvent& event) override;

private:
    bool bookmarkPageShown() const;

    YEX::ContentItem* m_item = nullptr;
    YEX::BookmarkList m_bookmarks;
    bool m_bookmarksChanged = false;
};
