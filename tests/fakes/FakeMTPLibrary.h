// A libmtp of the tests' own in the table of MTPLibrary: devices with
// storages and an in-memory object tree. Its send pulls the data through
// the caller's callback in irregular lengths and can be made to fail after
// a number of bytes; every call that matters is counted. While an object
// exists it is the library in use.
#pragma once

#include "devicetransfer/MTPLibrary.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QeraTest {

class FakeMTPLibrary {
public:
    struct Object {
        uint32_t id = 0;
        uint32_t parent = 0; // 0: the root
        std::string name;
        bool folder = false;
        std::string bytes;
    };
    struct Storage {
        uint32_t id = 0x10001;
        std::string description = "Internal shared storage";
        uint64_t capacity = 64000000000ull;
        uint64_t free = 20000000000ull;
    };
    struct FakeDevice {
        std::string model = "Pixel 7";
        std::string friendly = "Anna's phone";
        std::vector<Storage> storages{Storage()};
        std::vector<Object> objects;
        bool openFails = false;
        bool copyFails = false;
    };
    struct Send {
        std::string name;
        uint32_t parent = 0;
        uint64_t declared = 0;
        uint64_t pulled = 0;
        int callbackResult = 0; // the last result of the data callback
        int result = 0;
    };

    FakeMTPLibrary();
    ~FakeMTPLibrary();
    FakeMTPLibrary(const FakeMTPLibrary&) = delete;
    FakeMTPLibrary& operator=(const FakeMTPLibrary&) = delete;

    // Adds a device; its index is its number on the bus.
    std::size_t addDevice(const FakeDevice& device);
    // Adds an object below the parent and answers its id.
    uint32_t addObject(std::size_t device, uint32_t parent, const std::string& name, bool folder,
                       const std::string& bytes = std::string());
    // The folders of the path, created as needed (the companion app's
    // transfer folder, say); answers the last one's id.
    uint32_t addFolders(std::size_t device, const std::string& path);
    // Sends fail after this many bytes (-1: never).
    void setFailAfter(int64_t bytes);

    const Object* find(std::size_t device, uint32_t parent, const std::string& name) const;
    // The object at the "/"-separated path, or nullptr.
    const Object* findPath(std::size_t device, const std::string& path) const;
    std::vector<Send> sends() const;
    int opens() const;
    int releases() const;
    int dumps() const;
    int createdFolders() const;
    LIBMTP_raw_device_t raw(std::size_t device) const;

    const VellTransfer::MTPLibrary& table() const { return _table; }

private:
    friend struct FakeMTPCalls;
    VellTransfer::MTPLibrary _table;
    mutable std::recursive_mutex _mutex;
    std::vector<FakeDevice> _devices;
    std::vector<Send> _sends;
    uint32_t _nextId = 100;
    int64_t _failAfter = -1;
    int _opens = 0, _releases = 0, _dumps = 0, _created = 0;
};

} // namespace QeraTest
