/*
 * Copies an item's file to a mobile device in two stages. DoShowTargetDialog settles m_device and
 * the texts for the user, and DoExport then runs copy() and turns its exceptions into
 * m_errorMessage. copy() measures the source, compares it with the free space, opens a transfer
 * and sends the blocks. A transfer that was not committed goes through revert(), whose text lands
 * in m_undoErrorMessage when the partial file stayed. m_device must be set before copy() runs, by
 * SetDevice or by the dialog.
 */
#include "ui/export/ContentItemExporterDevice.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/PowerHelper.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/export/VTDeviceSelectDialog.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <wx/intl.h>
#include <wx/log.h>

#include <cmath>
#include <istream>
#include <memory>
#include <vector>

ContentItemExporterDevice::ContentItemExporterDevice(YEX::ContentItem* item, wxWindow* parent)
    : ContentItemExporter(item, parent) {
    m_title = _("Copy");
    const wxBitmap icon = GetBitmapFromResource("copy_icon", 0);
    if (icon.IsOk())
        m_icon.CopyFromBitmap(icon);
    // Both are set on the class, not on one device. VTDeviceSelectDialog reads the name for its
    // instructions, so it has to be there before that dialog is built.
    VellTransfer::Device::setAppDisplayName(ApplicationInfo::DISPLAY_NAME);
    VellTransfer::Device::setAppIdAndroid(ApplicationInfo::ANDROID_PACKAGE_ID);
}

ContentItemExporterDevice::~ContentItemExporterDevice() = default;

bool ContentItemExporterDevice::DoShowTargetDialog() {
    // A device from an earlier call is kept too, so a second call does not ask again.
    if (!m_device) {
        VTDeviceSelectDialog dialog(m_parent);
        const wxBitmap icon = GetBitmapFromResource("copy_icon", 0);
        if (icon.IsOk())
            dialog.m_picture->SetBitmap(icon);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        m_device = dialog.GetSelectedDevice();
        if (!m_device)
            throw Poco::NullPointerException("No device was selected");
    }
    // Outside the block above, so that a device set beforehand is checked as well.
    if (m_item->getContentType() == YEX::ContentItem::CT_DVD && !m_device->nativeVideo()) {
        wxLogError(_("The connected device does not have the required video capabilities.\n\nPlease download the "
                     "movie directly on your device to get an optimized version."));
        return false;
    }
    const wxString name = wxString::FromUTF8(m_device->name());
    m_message = wxString::Format(_("Copying to %s..."), name);
    m_resultMessage = wxString::Format(_("%s has been copied to %s"), wxString::FromUTF8(m_item->getTitle()), name);
    return true;
}

// Poco::Exception is caught first because it derives from std::exception and its what() gives just
// the name of the exception class.
void ContentItemExporterDevice::DoExport() {
    try {
        copy();
    } catch (const Poco::Exception& e) {
        // message() is the bare text given at the throw, while displayText() puts the class's name
        // before it, as in "I/O error: ...". With no text, that name is all there is to show.
        m_errorMessage = wxString::FromUTF8(e.message().empty() ? e.displayText() : e.message());
    } catch (const std::exception& e) {
        m_errorMessage = wxString::FromUTF8(e.what());
    }
    // Reached after success, cancel and a caught exception alike, so the request renewed in
    // copy()'s loop does not outlive the export.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_EXPORT);
}

void ContentItemExporterDevice::copy() {
    // The device gets the last part of the path: "/a/b/film.x" is sent as "film.x".
    const std::string fileName = Poco::Path(m_item->localFileName()).getFileName();
    std::unique_ptr<std::istream> in(m_item->open(YEX::CIDAT_FILE));
    if (!in)
        throw Poco::FileNotFoundException("The title's file cannot be read");
    in->seekg(0, std::ios::end);
    const std::streamoff end = in->tellg();
    in->seekg(0, std::ios::beg);
    // A failed tellg() gives -1, which the cast below would turn into a huge size. The stream's
    // state also shows a failed seek back to the start.
    if (end < 0 || !*in)
        throw Poco::IOException("The title's file cannot be read");
    const Poco::UInt64 size = static_cast<Poco::UInt64>(end);

    const Poco::UInt64 available = m_device->availableSpace();
    // A file that fits exactly is accepted. The check comes before the transfer is opened, so a
    // refusal leaves nothing to revert.
    if (available < size) {
        const wxString text = wxString::Format(
            _("%s required on %s, but only %s of %s are available."), SizeToString(static_cast<long long>(size)),
            wxString::FromUTF8(m_device->name()), SizeToString(static_cast<long long>(available)),
            SizeToString(static_cast<long long>(m_device->capacity())));
        throw Poco::Exception(std::string(text.utf8_str()));
    }

    // From here on the transfer has to be ended by finish(): directly when committed, through
    // revert() otherwise.
    std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = m_device->startFileTransfer(fileName, size);
    try {
        SendProgress(0);
        std::vector<char> buffer(2 * 1024 * 1024);
        Poco::UInt64 copied = 0;
        // Cancel is looked at between blocks, so a block under way is still sent. An empty file
        // skips the loop, and with it the division by size, and is committed at once.
        while (copied < size && !m_cancelled) {
            // The last block holds the rest: 5 MiB go as 2, 2 and 1 MiB, with progress at 40, 80
            // and 100.
            const std::size_t length = static_cast<std::size_t>(std::min<Poco::UInt64>(buffer.size(), size - copied));
            in->read(buffer.data(), static_cast<std::streamsize>(length));
            // A short read would send bytes that were never read.
            if (static_cast<std::size_t>(in->gcount()) != length)
                throw Poco::IOException("The title's file ended early while it was copied");
            std::ostream& out = transfer->stream();
            out.write(buffer.data(), static_cast<std::streamsize>(length));
            if (!out)
                throw Poco::IOException("Could not send the file to the device");
            copied += length;
            SendProgress(static_cast<int>(std::lround(static_cast<double>(copied) * 100.0 / static_cast<double>(size))));
            PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP, PowerHelper::REQUESTER_EXPORT);
        }
        // Asked again because a cancel may arrive during the last block; the complete file is then
        // reverted too.
        if (copied == size && !m_cancelled)
            transfer->commit();
    } catch (const Poco::Exception& e) {
        // Reverted: the partial file is removed where the device can.
        const wxString undone = revert(*transfer, fileName);
        // With nothing left behind, the original exception goes on unchanged. Otherwise a new one
        // carries both texts, the cause first.
        if (undone.empty())
            throw;
        // A cancel that ended in this failure shows nothing but what stayed.
        m_undoErrorMessage = undone;
        throw Poco::Exception(std::string((wxString::FromUTF8(e.message().empty() ? e.displayText() : e.message()) +
                                           "\n\n" + undone)
                                              .utf8_str()));
    } catch (...) {
        // The original exception keeps its type and text here; the failed removal is reported in
        // m_undoErrorMessage alone.
        m_undoErrorMessage = revert(*transfer, fileName);
        throw;
    }
    // The transfer's state decides, not m_cancelled: a cancel that comes after commit() no longer
    // undoes the copy.
    if (transfer->committed()) {
        transfer->finish();
        return;
    }
    // Cancelled: nothing is shown but a partial file that stayed.
    m_undoErrorMessage = revert(*transfer, fileName);
}

// Poco and standard exceptions become the returned text instead of leaving the method, so the
// catch blocks in copy() can still pass on the error that brought them here.
wxString ContentItemExporterDevice::revert(VellTransfer::DeviceFileTransfer& transfer, const std::string& fileName) {
    try {
        transfer.finish();
    } catch (const Poco::Exception& e) {
        return wxString::Format(_("The incomplete copy %s could not be removed from %s: %s"),
                                wxString::FromUTF8(fileName), wxString::FromUTF8(m_device->name()),
                                wxString::FromUTF8(e.message().empty() ? e.displayText() : e.message()));
    } catch (const std::exception& e) {
        return wxString::Format(_("The incomplete copy %s could not be removed from %s: %s"),
                                wxString::FromUTF8(fileName), wxString::FromUTF8(m_device->name()),
                                wxString::FromUTF8(e.what()));
    }
    return wxString();
}
