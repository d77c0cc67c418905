// A developer's program: the fake companion app of the tests on its own,
// for trying the copy to a device by hand. Serves on the address given
// (127.0.0.1 unless given) from the folder given, prints its port, lists
// the requests it received when its standard input closes, and ends.
#include "fakes/FakeCompanionApp.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qera-fake-device FOLDER [ADDRESS [PORT]]\n";
        return 2;
    }
    const std::string address = argc > 2 ? argv[2] : "127.0.0.1";
    const auto port = static_cast<Poco::UInt16>(argc > 3 ? std::stoi(argv[3]) : 0);
    QeraTest::FakeCompanionApp app(argv[1], address, port);
    std::cout << "port " << app.port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    for (const std::string& request : app.requestLines())
        std::cout << request << "\n";
    return 0;
}
