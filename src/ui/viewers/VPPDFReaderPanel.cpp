#include "ui/viewers/VPPDFReaderPanel.h"

#include "ui/common/StringHelpers.h"

#include "pdfview/control/PDFView.h"

#include "base/ZipArchive.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "library/item/ContentItemFileInputStream.h"
#include "net/NetworkCancel.h"

#include <Poco/Exception.h>

#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include <sstream>

namespace {

// The entry's length, or -1 for an entry that cannot seek (a deflated one).
std::int64_t measure(std::istream& entry)
{
    entry.clear();
    entry.seekg(0, std::ios::end);
    const std::streamoff end = entry.fail() ? std::streamoff(-1) : std::streamoff(entry.tellg());
    entry.clear();
    entry.seekg(0, std::ios::beg);
    entry.clear();
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

// An exception's own message ("File not found"), its display text when it
// has none.
wxString messageOf(const Poco::Exception& e)
{
    return wxStrFromStd(e.message().empty() ? e.displayText() : e.message());
}

std::string readAll(std::istream& in)
{
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

VPPDFReaderPanel::VPPDFReaderPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxString& name)
    : wxThreadHelper(wxTHREAD_JOINABLE)
{
    Create(parent, id, pos, size, style, name);
}

VPPDFReaderPanel::~VPPDFReaderPanel()
{
    StopLoader();
    // The view's document goes before the streams it reads, while the
    // panel is still whole (closing runs the document's scripts).
    if (m_pdfView)
        m_pdfView->CloseDocument();
    ReleaseStreams();
    m_history.clear();
}

bool VPPDFReaderPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                              const wxString& name)
{
    if (!wxPDFViewDocumentPanel::Create(parent, id, pos, size, style, name))
        return false;
    m_itemData = nullptr;
    m_packageStream.reset();
    m_keepBack = false;
    // The base binds the remote go-to to its virtual handler, which this
    // panel overrides; the named action is bound here, after the base's
    // bindings, so that it is asked first.
    m_pdfView->Bind(wxEVT_PDFVIEW_NAMED_ACTION, &VPPDFReaderPanel::OnPDFExecuteAction, this);
    return true;
}

bool VPPDFReaderPanel::IsLoading() const
{
    return GetThread() != nullptr;
}

void VPPDFReaderPanel::StopLoader()
{
    ++m_loadSerial;
    wxThread* thread = GetThread();
    if (!thread)
        return;
    m_stopLoader = true;
    if (m_cancel)
        m_cancel->cancel();
    thread->Wait();
    {
        wxCriticalSectionLocker lock(m_critSection);
        delete m_thread;
        m_thread = nullptr;
    }
    m_stopLoader = false;
    EndActivity();
}

void VPPDFReaderPanel::ReleaseStreams()
{
    // The view may still hold the entry stream; the package stream lives
    // on with it (see OpenDocument).
    m_entryStream.reset();
    m_packageStream.reset();
    m_entryCopy.clear();
    m_cancel.reset();
}

void VPPDFReaderPanel::CloseDocument(bool closeView)
{
    StopLoader();
    if (closeView)
        m_pdfView->CloseDocument();
    ReleaseStreams();
}

void VPPDFReaderPanel::ShowError(const wxString& message)
{
    m_lastError = message;
    wxLogError("%s", message);
    m_infoBar->ShowMessage(message, wxICON_ERROR);
}

void VPPDFReaderPanel::UpdateBackTool()
{
    if (m_toolBar)
        m_toolBar->EnableTool(ID_BACK, m_history.size() > 1 || m_keepBack);
}

bool VPPDFReaderPanel::OpenDocument(YEX::ContentItemData* data, const std::string& path, bool addToHistory,
                                    bool keepBack)
{
    StopLoader();
    m_pdfView->CloseDocument();
    ReleaseStreams();
    m_lastError.clear();
    m_currentPath = path;
    m_itemData = data;
    if (keepBack)
        m_keepBack = true;

    const wxString shownPath = wxStrFromStd(path);
    YEX::ContentItem* item = data ? data->getItem() : nullptr;
    if (!item) {
        ShowError(wxString::Format(_("Error opening %s:\n%s"), shownPath, _("No library item")));
        return false;
    }
    // A package that cannot be opened (its file gone or unreadable) is an
    // error of this document, not of the program.
    try {
        std::unique_ptr<std::istream> package(item->open(YEX::CIDAT_FILE));
        if (!package)
            throw Poco::Exception("No package data");
        m_packageStream.reset(package.release());
    } catch (const Poco::Exception& e) {
        ShowError(wxString::Format(_("Error opening %s:\n%s"), shownPath, messageOf(e)));
        return false;
    } catch (const std::exception& e) {
        ShowError(wxString::Format(_("Error opening %s:\n%s"), shownPath, wxString::FromUTF8(e.what())));
        return false;
    }

    bool present = false;
    try {
        auto* entry = new YEX::ContentItemFileInputStream(*m_packageStream, *data, path);
        present = entry->isRangeFilled();
        // The entry reads the package stream: the stream lives as long as
        // the entry, which the view may keep beyond this panel's release.
        std::shared_ptr<std::istream> package = m_packageStream;
        m_entryStream.reset(entry, [package](std::istream* stream) mutable {
            delete stream;
            package.reset();
        });
    } catch (const Poco::Exception& e) {
        ShowError(wxString::Format(_("Error opening %s:\n%s"), shownPath, messageOf(e)));
        m_packageStream.reset();
        return false;
    } catch (const std::exception& e) {
        ShowError(wxString::Format(_("Error opening %s:\n%s"), shownPath, wxString::FromUTF8(e.what())));
        m_packageStream.reset();
        return false;
    }

    if (addToHistory)
        m_history.push_back(path);
    m_infoBar->Dismiss();
    UpdateBackTool();

    m_entrySize = measure(*m_entryStream);
    if (present) {
        if (m_entrySize < 0) {
            // The view seeks: an entry that cannot is read into memory.
            m_entryStream.reset(new std::istringstream(readAll(*m_entryStream)));
        }
        return m_pdfView->LoadStream(m_entryStream, wxString());
    }

    StartActivity(_("Preparing..."));
    m_cancel.reset(new YEX::NetworkCancel);
    m_stopLoader = false;
    if (CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR || GetThread()->Run() != wxTHREAD_NO_ERROR) {
        {
            wxCriticalSectionLocker lock(m_critSection);
            delete m_thread;
            m_thread = nullptr;
        }
        EndActivity();
        return false;
    }
    return true;
}

void* VPPDFReaderPanel::Entry()
{
    const unsigned serial = m_loadSerial.load();
    // A read that waits for the download is woken by the panel's stop.
    YEX::NetworkCancel::Scope scope(*m_cancel);
    std::istream& in = *m_entryStream;
    const std::int64_t size = m_entrySize;
    std::vector<char> buffer(LOAD_BLOCK_SIZE);
    std::uint64_t total = 0;
    int lastPercent = 0;
    try {
        while (!m_stopLoader && (size < 0 || total < static_cast<std::uint64_t>(size))) {
            in.read(buffer.data(), LOAD_BLOCK_SIZE);
            const std::streamsize got = in.gcount();
            if (got <= 0)
                break;
            total += static_cast<std::uint64_t>(got);
            if (size < 0) {
                m_entryCopy.append(buffer.data(), static_cast<std::size_t>(got));
                continue;
            }
            const int percent = static_cast<int>(static_cast<double>(total) / static_cast<double>(size) * 100.0);
            if (percent != lastPercent) {
                lastPercent = percent;
                CallAfter([this, serial, percent] {
                    if (serial == m_loadSerial)
                        UpdateLoadProgress(percent);
                });
            }
        }
    } catch (...) {
        // A read error ends the load early; the view reports what it
        // cannot read.
    }
    buffer.clear();
    buffer.shrink_to_fit();
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    if (!m_stopLoader) {
        CallAfter([this, serial] {
            if (serial == m_loadSerial)
                DoLoad();
        });
    }
    return nullptr;
}

void VPPDFReaderPanel::UpdateLoadProgress(int percent)
{
    UpdateActivity(wxString::Format(_("Preparing %d%%..."), percent));
}

void VPPDFReaderPanel::DoLoad()
{
    // The loader has posted its last call: join it before the view reads.
    StopLoader();
    if (m_entrySize < 0)
        m_entryStream.reset(new std::istringstream(m_entryCopy));
    m_entryCopy.clear();
    m_pdfView->LoadStream(m_entryStream, wxString());
}

void VPPDFReaderPanel::OnPDFRemoteGoto(wxCommandEvent& event)
{
    // Relative to the current document's folder inside the package, never
    // to the process's working directory, with "." and ".." folded (and
    // no variables or "~" expanded). A target above the top of the package
    // is no entry of it.
    const std::string named = StdFromWxStr(event.GetString());
    const std::string::size_type slash = m_currentPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_currentPath.substr(0, slash);
    const std::string target =
        YEX::ZipArchiveFile::normalisePath(folder.empty() ? named : folder + "/" + named, true);
    if (OpenDocument(m_itemData, target, true, false) || m_history.empty())
        return;
    // The document the link was in comes back, with the error beside it.
    const wxString error = m_lastError;
    OpenDocument(m_itemData, m_history.back(), false, false);
    if (!error.empty())
        m_infoBar->ShowMessage(error, wxICON_ERROR);
}

void VPPDFReaderPanel::OnPDFExecuteAction(wxCommandEvent& event)
{
    if (event.GetString().IsSameAs("Quit", false)) {
        CallAfter(&VPPDFReaderPanel::DoClose);
        return;
    }
    event.Skip();
}

void VPPDFReaderPanel::DoClose()
{
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Close(false);
}

void VPPDFReaderPanel::GoBack()
{
    if (!CanGoBack())
        return;
    m_history.pop_back();
    const std::string previous = m_history.back();
    OpenDocument(m_itemData, previous, false, false);
}
