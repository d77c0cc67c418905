#include "ui/controls/ContentItemTexts.h"

#include "library/lists/GroupedContentItemList.h"
#include "net/Download.h"

#include <Poco/UTF8String.h>

#include <wx/intl.h>

namespace ContentItemTexts {

wxString Amount(long long received, long long total) {
    if (total > 1000000) {
        return wxString::Format(_("%lld MB of %lld MB"), received / 1000000, total / 1000000);
    }
    return wxString::Format(_("%lld KB of %lld KB"), received / 1000, total / 1000);
}

wxString Rate(int kilobytesPerSecond) {
    if (kilobytesPerSecond >= 900) {
        return wxString::Format(_("%.1f MB/s"), kilobytesPerSecond / 1000.0);
    }
    if (kilobytesPerSecond > 0) {
        return wxString::Format(_("%.0f KB/s"), static_cast<double>(kilobytesPerSecond));
    }
    return wxString();
}

wxString RemainingTime(int seconds) {
    wxString time;
    if (seconds >= 91) {
        time = wxString::Format(_("%d Minutes"), seconds / 60);
    } else if (seconds >= 21) {
        time = wxString::Format(_("%d Seconds"), seconds / 10 * 10);
    } else {
        return wxString();
    }
    return wxString::Format(_("%s remaining"), time);
}

wxString DownloadingLine(long long received, long long total, int kilobytesPerSecond, int remainingSeconds) {
    wxString line = Amount(received, total);
    const wxString rate = Rate(kilobytesPerSecond);
    if (!rate.empty()) {
        line += " (" + rate + ")";
    }
    const wxString time = RemainingTime(remainingSeconds);
    if (!time.empty()) {
        line += " -- " + time;
    }
    return line;
}

wxString DownloadStatusLine(int status, const wxString& errorText, long long received, long long total,
                            int kilobytesPerSecond, int remainingSeconds) {
    switch (status) {
    case YEX::Download::STATUS_INITIALIZING:
        return _("Download Initializing...");
    case YEX::Download::STATUS_SUSPENDED:
        if (!errorText.empty()) {
            return wxString::Format(_("Download Error: %s"), errorText);
        }
        return _("Download Suspended");
    case YEX::Download::STATUS_DOWNLOADING:
        return DownloadingLine(received, total, kilobytesPerSecond, remainingSeconds);
    case YEX::Download::STATUS_FAILED:
        return wxString::Format(_("Download Failed: %s"), errorText);
    case YEX::Download::STATUS_VERIFYING:
        return _("Verifying download...");
    default:
        return wxString();
    }
}

wxString SecondLine(int year, const wxString& people) {
    wxString line;
    if (year != 0) {
        line = wxString::Format("%d", year);
        if (!people.empty()) {
            line += ", ";
        }
    }
    return line + people;
}

wxString EmptyText(int result) {
    switch (result) {
    case 1:
        return _("Sign in to access your cloud content");
    case 2:
        return _("There is currently no content available for this account");
    case 3:
        return _("There is no content matching your search criteria");
    case 4:
        return _("There is no content available offline");
    case 5:
        return _("There is no content available in this category");
    default:
        return _("No content available");
    }
}

wxString SectionTitle(const std::string& section) {
    if (section == YEX::GroupedContentItemList::GROUP_UNKNOWN) {
        return _("Unknown");
    }
    return wxString::FromUTF8(section);
}

bool TitleStartsWith(const wxString& title, const wxString& typed) {
    // Lower-cased by the Unicode tables, not by the process's locale.
    const std::string lowerTitle = Poco::UTF8::toLower(title.utf8_string());
    const std::string lowerTyped = Poco::UTF8::toLower(typed.utf8_string());
    return lowerTitle.compare(0, lowerTyped.size(), lowerTyped) == 0;
}

} // namespace ContentItemTexts
