// The controls of a shown window that the user cannot see whole: they got
// less room than both GTK's minimum for their widget and the size the
// toolkit's layout wants for them (GTK then draws them cut, and warns of a
// size below zero for the parts that got none; the layout's own size for a
// text field is a few pixels below GTK's and shows whole), or they reach
// past the client area of the window that holds them.
#pragma once

#include <gtk/gtk.h>

#include <wx/window.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QeraTest {

inline void collectClippedControls(wxWindow* window, std::vector<std::string>& found) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) {
            continue;
        }
        const std::string name = wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                                 child->GetLabel().utf8_string() + "\"";
        GtkWidget* widget = GTK_WIDGET(child->GetHandle());
        GtkRequisition minimum;
        gtk_widget_get_preferred_size(widget, &minimum, nullptr);
        GtkAllocation given;
        gtk_widget_get_allocation(widget, &given);
        const wxSize best = child->GetBestSize();
        if (given.width < std::min(minimum.width, best.x) || given.height < std::min(minimum.height, best.y)) {
            found.push_back(name + ": " + std::to_string(given.width) + "x" + std::to_string(given.height) +
                            " of at least " + std::to_string(std::min(minimum.width, best.x)) + "x" +
                            std::to_string(std::min(minimum.height, best.y)));
        }
        const wxRect inside(wxPoint(0, 0), window->GetClientSize());
        if (!inside.Contains(child->GetRect())) {
            const wxRect r = child->GetRect();
            found.push_back(name + ": at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                            std::to_string(r.width) + "x" + std::to_string(r.height) + " past " +
                            std::to_string(inside.width) + "x" + std::to_string(inside.height));
        }
        collectClippedControls(child, found);
    }
}

inline std::vector<std::string> clippedControls(wxWindow* window) {
    std::vector<std::string> found;
    collectClippedControls(window, found);
    return found;
}

} // namespace QeraTest
