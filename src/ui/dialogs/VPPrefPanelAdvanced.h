// The Advanced page of the preferences: clears the engine's image cache.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

namespace YEX {
class ContentManager;
}

class VPPrefPanelAdvanced : public PrefPanelAdvanced {
public:
    VPPrefPanelAdvanced(wxWindow* parent, YEX::ContentManager& manager);

protected:
    void OnResetWebCacheClicked(wxCommandEvent& event) override;

private:
    YEX::ContentManager& m_manager;
};
