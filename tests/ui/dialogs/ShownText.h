// What the user reads on a control: the texts of the GTK labels inside its
// native widget, after the toolkit has turned mnemonics into underlines,
// joined in widget order.
#pragma once

#include <gtk/gtk.h>

#include <wx/window.h>

#include <string>

namespace QeraTest {

inline void collectLabelTexts(GtkWidget* widget, gpointer data) {
    std::string& text = *static_cast<std::string*>(data);
    if (GTK_IS_LABEL(widget)) {
        text += gtk_label_get_text(GTK_LABEL(widget));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), collectLabelTexts, data);
    }
}

inline std::string shownText(wxWindow* window) {
    std::string text;
    collectLabelTexts(GTK_WIDGET(window->GetHandle()), &text);
    return text;
}

} // namespace QeraTest
