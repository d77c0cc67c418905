// The update settings file ("SoftwareUpdate.xml", document element
// "SoftwareUpdateInfo"): values by key below "/SoftwareUpdateInfo/", paths
// taken relative to the file's own folder.
#pragma once

#include "base/XMLDoc.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

class SUSettings : public YEX::XMLDoc {
public:
    // Reads the file (an empty name: the default file); a missing, unreadable
    // or malformed file throws the XML layer's exception.
    explicit SUSettings(const wxString& fileName);
    // A document given as text, with fileName's folder as the settings
    // folder (a checker whose file could not be read keeps an empty one).
    SUSettings(const wxString& fileName, const std::string& documentText);

    // A name given is kept; an empty one is the resources folder's
    // "SoftwareUpdate.xml".
    static wxString GetSettingsFileName(const wxString& fileName);

    const wxString& GetFileName() const { return m_fileName; }
    // The value of the key: an attribute's text, else the text of the
    // element's first text child; "" when the path selects nothing.
    wxString Get(const wxString& key) const;
    // The value as a path normalised against the settings folder; "" when
    // the value is empty or nothing exists there.
    wxString GetPath(const wxString& key) const;
    // The same normalisation without the test for existence.
    wxString NormalizePath(const wxString& value) const;
    // The text of every node the key selects, in document order.
    wxArrayString GetList(const wxString& key) const;

private:
    wxString m_fileName;
    wxFileName m_folder;
};
