// One file of a device's listing: its name and size.
#pragma once

#include <Poco/Types.h>

#include <string>
#include <vector>

namespace VellTransfer {

class DeviceFile {
public:
    DeviceFile() = default;
    DeviceFile(const std::string& name, Poco::UInt64 size) : _name(name), _size(size) {}

    const std::string& name() const { return _name; }
    Poco::UInt64 size() const { return _size; }

private:
    std::string _name;
    Poco::UInt64 _size = 0;
};

// In the order in which the device lists them.
using DeviceFileList = std::vector<DeviceFile>;

} // namespace VellTransfer
