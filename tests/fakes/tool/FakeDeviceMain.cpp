// A developer's program: the fake companion app of the tests on its own,
// for trying the copy to a device by hand. Serves on the address given
// (127.0.0.1 unless given) from the folder given, prints its port, lists
// the requests it received when its standard input closes, and ends. With
// --usbmuxd it also runs the fake usbmuxd in the folder, with one device
// (id 1) whose port 8080 leads to the app, and prints its socket's path.
#include "fakes/FakeCompanionApp.h"
#include "fakes/FakeUsbmuxd.h"

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    int first = 1;
    const bool withUsbmuxd = argc > 1 && std::string(argv[1]) == "--usbmuxd";
    if (withUsbmuxd)
        ++first;
    if (argc <= first) {
        std::cerr << "usage: qera-fake-device [--usbmuxd] FOLDER [ADDRESS [PORT]]\n";
        return 2;
    }
    const std::string folder = argv[first];
    const std::string address = argc > first + 1 ? argv[first + 1] : "127.0.0.1";
    const auto port = static_cast<Poco::UInt16>(argc > first + 2 ? std::stoi(argv[first + 2]) : 0);
    QeraTest::FakeCompanionApp app(folder, address, port);
    std::cout << "port " << app.port() << std::endl;
    std::unique_ptr<QeraTest::FakeUsbmuxd> usbmuxd;
    if (withUsbmuxd) {
        usbmuxd = std::make_unique<QeraTest::FakeUsbmuxd>(folder);
        QeraTest::FakeUsbmuxd::Device phone;
        phone.id = 1;
        phone.ports[8080] = app.port();
        usbmuxd->addDevice(phone);
        std::cout << "usbmuxd " << usbmuxd->socketPath() << std::endl;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    usbmuxd.reset();
    for (const std::string& request : app.requestLines())
        std::cout << request << "\n";
    return 0;
}
