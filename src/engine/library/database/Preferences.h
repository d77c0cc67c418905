// The content engine's own settings: name/value text pairs in the table
// "Preferences" of the library database, never synchronised with the
// account. Nothing is cached; every call runs one statement on its own copy
// of the library session.
#pragma once

#include <string>

namespace YEX {

class ContentManager;

class Preferences {
public:
    // Creates the table when it does not exist yet.
    explicit Preferences(ContentManager* manager);

    void write(const std::string& name, const std::string& value);
    void write(const std::string& name, int value);
    void write(const std::string& name, double value);

    // Empty when the name is not stored.
    std::string read(const std::string& name) const;
    // 0 when absent or not an integer ("," accepted as thousands separator).
    int readInt(const std::string& name) const;
    // 0.0 when absent or not a number ("." decimal point, "," thousands).
    double readDouble(const std::string& name) const;

    // Every preference as one JSON object of strings, in row order, without
    // white space: {"epub_theme":"night","epub_fontscale":"120"}.
    std::string toJSON() const;

private:
    ContentManager* _manager; // not owned
};

} // namespace YEX
