// One client connection that callers may keep alive across requests.
#pragma once

namespace YEX {

class WebSession {
public:
    virtual ~WebSession();
};

} // namespace YEX
