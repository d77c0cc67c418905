#include "ui/common/PersistentWindowGeometry.h"

#include <gtk/gtk.h>

void PersistentWindowGeometry::Save() const {
    const wxTopLevelWindow* window = Get();
    if (!window->IsShown() || window->IsIconized()) {
        return;
    }
    wxPersistentTLW::Save();
    // The size the window manager gave the window reaches GTK's allocation,
    // and the toolkit's size with it, only at GTK's next layout, after the
    // configure event that told it: a close handled in the same turn of the
    // event loop (the user closed right after sizing it, while the program
    // was busy) saved the size from before. The window's own size is up to
    // date; what it has over the allocation is added.
    GtkWidget* widget = window->GetHandle();
    GdkWindow* own = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (own == nullptr || window->IsMaximized()) {
        return;
    }
    const int wider = gdk_window_get_width(own) - gtk_widget_get_allocated_width(widget);
    const int taller = gdk_window_get_height(own) - gtk_widget_get_allocated_height(widget);
    if (wider != 0 || taller != 0) {
        const wxSize size = window->GetSize();
        SaveValue("w", size.x + wider);
        SaveValue("h", size.y + taller);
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
