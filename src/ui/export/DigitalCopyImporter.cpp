#include "ui/export/DigitalCopyImporter.h"

#include "base/FileManager.h"
#include "base/FileReadStream.h"
#include "base/StreamFileCopy.h"
#include "base/StringUtils.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "platform/FileSystem.h"
#include "ui/common/ApplicationInfo.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/layouts/VellMoviesFrames.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cmath>
#include <unistd.h>

namespace {

int percentOf(unsigned long long copied, unsigned long long total) {
    if (total == 0) {
        return 100; // only empty files: each is done as soon as it is there
    }
    return static_cast<int>(std::lround(static_cast<double>(copied) / static_cast<double>(total) * 100.0));
}

} // namespace

DigitalCopyImporter::DigitalCopyImporter(wxWindow* parent, const wxArrayString& files, CopyType copyType,
                                         YEX::ContentManager& manager)
    : ActionProgressHelper(parent), m_copyType(copyType), m_files(files), m_manager(manager) {
    if (m_copyType == COPY_DIGITAL_COPY) {
        m_title = _("Digital Copy");
        m_message = _("Importing digital copy to library...");
    } else if (m_copyType == COPY_MOVE) {
        m_title = _("Moving Content");
        m_message = _("Moving content to folder...");
    } else {
        m_copyType = COPY_IMPORT;
        m_title = _("Import");
        m_message = _("Importing files to library...");
    }
}

DigitalCopyImporter::~DigitalCopyImporter() = default;

std::istream* DigitalCopyImporter::OpenSource(const wxString& path) {
    // A plain file's stream, which lets the kernel copy the bytes.
    return new YEX::FileReadStream(path.utf8_string());
}

void DigitalCopyImporter::DoAction() {
    m_destination =
        m_copyType == COPY_MOVE ? m_targetPath : wxString::FromUTF8(m_manager.getContentPath());
    unsigned long long total = 0;
    std::vector<unsigned long long> sizes;
    try {
        for (const wxString& file : m_files) {
            sizes.push_back(Poco::File(file.utf8_string()).getSize());
            total += sizes.back();
        }
    } catch (const Poco::Exception& e) {
        m_errorMessage = wxString::FromUTF8(e.displayText());
        return;
    }
    if (m_files.empty()) {
        return;
    }
    // Empty files are copied like the others: a move must not leave them
    // behind in the old folder.
    SendProgress(0);
    const unsigned long long available = YEX::getAvailableStorageSize(m_destination.utf8_string().c_str());
    if (available < total) {
        m_errorMessage = wxString::Format(_("%s required for content but only %s available."),
                                          SizeToString(static_cast<long long>(total)),
                                          SizeToString(static_cast<long long>(available)));
        return;
    }

    m_copiedFiles.clear();
    m_copiedSources.clear();
    m_replacingCopies.clear();
    unsigned long long copied = 0;
    try {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            const wxString& source = m_files[i];
            wxFileName destination(m_destination, wxFileName(source).GetFullName());
            const wxString target = destination.GetFullPath();
            const bool exists = wxFileName::Exists(target);
            bool copy = !exists;
            // A file of another size is replaced by the copy's rename in one
            // step: until then it stays, so that a failed or cancelled copy
            // leaves it as it was.
            if (!copy && m_copyType == COPY_DIGITAL_COPY) {
                copy = QeraPlatform::fileSize(target.utf8_string()) != static_cast<std::int64_t>(sizes[i]);
            }
            if (!copy) {
                copied += sizes[i];
            } else if (copyFile(source, target, sizes[i], copied, total)) {
                m_copiedFiles.Add(target);
                m_copiedSources.Add(source);
                if (exists) {
                    m_replacingCopies.Add(target);
                }
            }
            if (m_cancelled) {
                break;
            }
            SendProgress(percentOf(copied, total));
        }
    } catch (const Poco::Exception& e) {
        // Nothing half done stays: the copies of this run go, every source
        // stays where it was.
        m_errorMessage = wxString::FromUTF8(e.displayText());
        removeCopies();
        SendProgress(100);
        return;
    }
    SendProgress(100);

    if (m_cancelled) {
        removeCopies();
        return;
    }
    if (m_copyType == COPY_MOVE) {
        // Each copy is complete, closed and in place: only now may its
        // source go.
        wxLogNull quiet;
        for (const wxString& source : m_copiedSources) {
            QeraPlatform::removeFile(source.utf8_string());
        }
        // The switch to the new folder follows on the user-interface
        // thread (ShowResult): it writes the configuration.
    } else {
        m_manager.update();
    }
}

bool DigitalCopyImporter::copyFile(const wxString& source, const wxString& destination, unsigned long long size,
                                   unsigned long long& copied, unsigned long long total) {
    const std::string target = destination.utf8_string();
    // Taken before the source is read: reading it may move its access time.
    QeraPlatform::FileTimes times;
    const bool haveTimes = QeraPlatform::readFileTimes(source.utf8_string(), times);
    std::unique_ptr<std::istream> in;
    try {
        in.reset(OpenSource(source));
    } catch (const Poco::FileException&) {
        throw Poco::OpenFileException(source.utf8_string());
    }
    if (!in || !*in) {
        throw Poco::OpenFileException(source.utf8_string());
    }
    const std::string folder = Poco::Path(target).parent().toString();
    Poco::TemporaryFile temporary(folder);
    // A failed write throws. A source read as the plain file it is is
    // copied by the kernel.
    QeraPlatform::File out(temporary.path(), QeraPlatform::File::WRITE_TRUNCATE);
    const unsigned long long before = copied;
    const unsigned long long position = YEX::StreamFileCopy::copy(
        *in, out, size, [this] { return m_cancelled.load(); },
        [&](Poco::UInt64 done) {
            copied = before + done;
            SendProgress(percentOf(copied, total));
        });
    if (m_cancelled) {
        return false; // the temporary file goes with its object
    }
    if (position != size) {
        throw Poco::ReadFileException(source.utf8_string());
    }
    // The source must end where its size said: a file that grew meanwhile
    // would be cut short.
    if (!YEX::StreamFileCopy::atEnd(*in)) {
        throw Poco::ReadFileException("The file changed while it was copied", source.utf8_string());
    }
    if (haveTimes) {
        QeraPlatform::setFileTimes(temporary.path(), times);
    }
    // A move deletes the source next: the copy must be on the device
    // first, its data (a failed write may show only here or at the close)
    // and then its name in the folder.
    const bool durable = m_copyType == COPY_MOVE;
    try {
        if (durable) {
            out.sync();
        }
        out.close();
    } catch (const Poco::Exception& e) {
        // The temporary file goes with its object; the error names the copy.
        throw Poco::WriteFileException(target, e.displayText(), e.code());
    }
    temporary.renameTo(target);
    temporary.keep();
    if (durable) {
        try {
            QeraPlatform::syncFolder(folder);
        } catch (const Poco::Exception& e) {
            QeraPlatform::removeFile(target);
            throw Poco::WriteFileException(target, e.displayText(), e.code());
        }
    }
    return true;
}

void DigitalCopyImporter::removeCopies() {
    for (const wxString& file : m_copiedFiles) {
        if (m_replacingCopies.Index(file) == wxNOT_FOUND) {
            QeraPlatform::removeFile(file.utf8_string());
        }
    }
    m_copiedFiles.clear();
    m_copiedSources.clear();
    m_replacingCopies.clear();
}

void DigitalCopyImporter::ShowResult() {
    if (m_copyType == COPY_MOVE) {
        if (m_activate && !m_destination.empty()) {
            m_activate(m_destination);
        }
        wxMessageBox(_("Content moved to folder"), _("Information"), wxOK | wxICON_INFORMATION | wxCENTRE, nullptr);
        return;
    }
    if (m_copyType != COPY_DIGITAL_COPY) {
        wxMessageBox(_("Content imported to library"), _("Information"), wxOK | wxICON_INFORMATION | wxCENTRE,
                     nullptr);
        return;
    }
    DigtialCopyResultDialog dialog(nullptr, wxID_ANY, _("Digital Copy"), wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_DIALOG_STYLE);
    {
        // A missing picture leaves its place empty; it is no error to put
        // before the user after a copy that succeeded.
        wxLogNull quiet;
        const wxBitmap picture = GetBitmapFromResource("unlock_icon", -1);
        if (picture.IsOk()) {
            dialog.m_bitmap->SetBitmap(picture);
        }
    }
    dialog.m_messageText->SetLabel(wxString::Format(_("To access your content later on start %s directly."),
                                                    wxString::FromUTF8(ApplicationInfo::DISPLAY_NAME)));
    dialog.m_messageText->Wrap(320);
    dialog.Layout();
    dialog.m_startMenuShortcutCheckBox->Hide();
    dialog.m_startMenuShortcutCheckBox->SetValue(false);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    for (const wxString& path : m_copiedFiles) {
        try {
            YEX::ContentItem* item = m_manager.requestItemForFileName(path.utf8_string(), false);
            if (item != nullptr && dialog.m_desktopShortcutCheckBox->IsChecked()) {
                CreateContentShortCut(path, wxString::FromUTF8(item->getTitle()), false);
            }
        } catch (const Poco::Exception& e) {
            wxLogDebug("No shortcut for %s: %s", path, wxString::FromUTF8(e.displayText()));
        }
    }
}

wxString DigitalCopyImporter::DesktopFolder() {
    wxArrayString output;
    wxArrayString errors;
    wxLogNull quiet;
    if (wxExecute("xdg-user-dir DESKTOP", output, errors, wxEXEC_BLOCK) == 0 &&
        !output.empty() && !output[0].empty()) {
        return output[0];
    }
    return wxFileName::DirName(wxGetHomeDir() + "/Desktop").GetPath();
}

void DigitalCopyImporter::CreateContentShortCut(const wxString& path, const wxString& title, bool) {
    const wxString name = wxString::FromUTF8(YEX::buildFileNameFromStr(title.utf8_string()));
    if (name.empty()) {
        return;
    }
    const wxString link = wxFileName(DesktopFolder(), name).GetFullPath();
    // A failure (a link of that name is there already) is ignored.
    (void)::symlink(path.fn_str(), link.fn_str());
}
