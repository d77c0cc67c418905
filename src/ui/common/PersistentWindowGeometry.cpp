#include "ui/common/PersistentWindowGeometry.h"

void PersistentWindowGeometry::Save() const {
    const wxTopLevelWindow* window = Get();
    if (window->IsShown() && !window->IsIconized()) {
        wxPersistentTLW::Save();
    }
}

bool PersistentWindowGeometry::RegisterAndRestore(wxTopLevelWindow* window) {
    wxPersistenceManager& manager = wxPersistenceManager::Get();
    manager.Register(window, new PersistentWindowGeometry(window));
    return manager.Restore(window);
}

void PersistentWindowGeometry::SaveNow(wxTopLevelWindow* window) {
    wxPersistenceManager& manager = wxPersistenceManager::Get();
    if (manager.Find(window) != nullptr) {
        manager.Save(window);
    }
}
