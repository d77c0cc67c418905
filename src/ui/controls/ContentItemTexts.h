// The texts of the item list's rows, as pure functions of the values they
// show, so that their thresholds can be checked without a window.
#pragma once

#include <wx/string.h>

#include <string>

namespace ContentItemTexts {

// A download's amounts: the MB form above 1,000,000 bytes of total size,
// the KB form otherwise (whole units, rounded down).
wxString Amount(long long received, long long total);
// The rate part (without parentheses) from KB/s: the MB/s form from 900 on,
// the KB/s form from 1 to 899, empty for 0 or less.
wxString Rate(int kilobytesPerSecond);
// The remaining-time part ("... remaining"): minutes from 91 s on, seconds
// rounded down to tens from 21 s to 90 s, empty for 20 s or less and for an
// unknown time (-1).
wxString RemainingTime(int seconds);
// The status line of a running download: amount, " (rate)", " -- time".
wxString DownloadingLine(long long received, long long total, int kilobytesPerSecond, int remainingSeconds);

// The status line for a download's status (the values of YEX::Download's
// statuses); empty for a completed download.
wxString DownloadStatusLine(int status, const wxString& errorText, long long received, long long total,
                            int kilobytesPerSecond, int remainingSeconds);

// The second line: the year (when not 0), ", " and the people text.
wxString SecondLine(int year, const wxString& people);

// The empty list's text for a result code of the engine's getItemList.
wxString EmptyText(int result);

// The shown title of a section ("Unknown" for the engine's unknown group).
wxString SectionTitle(const std::string& section);

// Whether a title starts with the typed text, without regard to case.
bool TitleStartsWith(const wxString& title, const wxString& typed);

} // namespace ContentItemTexts
