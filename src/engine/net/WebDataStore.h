// A store of HTTP state (cookies) that several requests share.
#pragma once

namespace YEX {

class WebDataStore {
public:
    // Forgets everything stored.
    virtual void reset() = 0;
    virtual ~WebDataStore();
};

} // namespace YEX
