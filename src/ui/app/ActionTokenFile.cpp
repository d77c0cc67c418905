/*
 * Pulls action tokens out of a text file of paths: read() walks the lines and hands each non-empty
 * one to tokenOf(), which searches the bare file name.
 */
#include "ui/app/ActionTokenFile.h"

#include "ui/common/StringHelpers.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/regex.h>
#include <wx/textfile.h>

std::string ActionTokenFile::tokenOf(const std::string& line) {
    // The pattern is not anchored, but the brackets must hold exactly six characters: "/a/Film
    // [Ab12Cd].mp4" gives "Ab12Cd", "/a/Film [Ab12C].mp4" gives "".
    const wxRegEx token("\\[([[:alnum:]]{6})\\]", wxRE_EXTENDED);
    const wxString name = wxFileName(wxStrFromStd(line)).GetName();
    if (!token.Matches(name)) {
        return std::string();
    }
    return StdFromWxStr(token.GetMatch(name, 1));
}

std::vector<std::string> ActionTokenFile::read(const std::string& path) {
    std::vector<std::string> tokens;
    wxLogNull quiet;
    wxTextFile file;
    if (!wxFileName::FileExists(wxStrFromStd(path)) || !file.Open(wxStrFromStd(path), wxConvAuto())) {
        return tokens;
    }
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const wxString& line = file.GetLine(i);
        if (line.empty()) {
            break;
        }
        const std::string found = tokenOf(StdFromWxStr(line));
        if (!found.empty()) {
            wxLogDebug("%s contains an action token %s", wxFileName(line).GetName(), wxStrFromStd(found));
            // A token listed twice is kept twice.
            tokens.push_back(found);
        }
    }
    return tokens;
}
