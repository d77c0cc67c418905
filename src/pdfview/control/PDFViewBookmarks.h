// The outline of the document a view shows, as a tree of bookmark nodes: a
// node is the ordered list of its children. Built when a document loads and
// deleted when it closes; nodes are valid in between.
#pragma once

#include "pdfview/engine/PdfTypes.h"

#include <wx/sharedptr.h>
#include <wx/string.h>
#include <wx/vector.h>

class wxPDFView;

class wxPDFViewBookmark : public wxVector<wxSharedPtr<wxPDFViewBookmark>> {
public:
    virtual wxString GetTitle() const = 0;
    // Moves the view to the entry's page; nothing for an entry without one.
    virtual void Navigate(wxPDFView* view) = 0;
    virtual ~wxPDFViewBookmark() = default;
};

class wxPDFViewBookmarkImpl : public wxPDFViewBookmark {
public:
    // The node of an outline entry with its children, built at once.
    explicit wxPDFViewBookmarkImpl(const QeraPdf::PdfOutlineItem& entry);
    // The root: no title, the top-level entries as children.
    explicit wxPDFViewBookmarkImpl(const std::vector<QeraPdf::PdfOutlineItem>& topLevel);

    wxString GetTitle() const override { return m_title; }
    void Navigate(wxPDFView* view) override;
    int GetPage() const { return m_page; }

private:
    void AddChildren(const std::vector<QeraPdf::PdfOutlineItem>& children);
    wxString m_title;
    int m_page = -1;
};

class wxPDFViewBookmarks {
public:
    // The outline read by the bridge (cycle-safe); a null root without entries.
    explicit wxPDFViewBookmarks(const std::vector<QeraPdf::PdfOutlineItem>& outline);
    wxPDFViewBookmark* GetRoot() const { return m_root.get(); }

private:
    wxSharedPtr<wxPDFViewBookmark> m_root;
};
