#include "ui/common/PersistentWindowGeometry.h"

#include <gtk/gtk.h>

void PersistentWindowGeometry::Save() const {
    const wxTopLevelWindow* window = Get();
    if (window->IsShown() && !window->IsIconized()) {
        // The size the window manager gave the window reaches the toolkit's
        // size only at GTK's next layout, after the configure event that
        // told it: a close handled in the same turn of the event loop (the
        // user closed right after sizing it, while the program was busy)
        // saved the size from before. That layout's work is done now.
        if (GtkWidget* widget = window->GetHandle()) {
            gtk_container_check_resize(GTK_CONTAINER(widget));
        }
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
